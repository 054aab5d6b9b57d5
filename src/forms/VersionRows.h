#pragma once

#include "controller/RestoreCatalog.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstddef>
#include <vector>

// The rows of one run of the restore window's catalog, those the search leaves: File, Size,
// Modified. It holds the row numbers only; texts are made for the rows the view draws.
class VersionRows : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { File, Size, Modified, Columns };

    explicit VersionRows(QObject* parent = nullptr);

    // Shows run `run` of `catalog` (which outlives the rows shown) filtered by `search`;
    // nothing for a run past the catalog's.
    void show(const controller::RestoreCatalog& catalog, std::size_t run, const QString& search,
              const QString& treeName);
    // Shows nothing, and lets go of the catalog.
    void clear();
    // The catalog row shown at `row`; null past the end.
    const controller::RestoreCatalog::Row* rowAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    const controller::RestoreCatalog* catalog_ = nullptr;
    std::size_t run_ = 0;
    std::vector<std::size_t> shown_;
    QString treeName_;
};
