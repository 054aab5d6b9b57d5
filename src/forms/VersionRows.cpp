/*
 * A Qt table model over one run of a restore catalog. show() resets the model, keeps a pointer to
 * the catalog, the run number and the tree's name, and stores only the indices of the rows that
 * the search matches. rowAt() maps a view row through those indices into the catalog's rows for
 * that run. data() and headerData() build the texts, icons and alignment only when a view asks for
 * a cell, so a large run costs one index per matching row.
 */
#include "forms/VersionRows.h"

#include "controller/VersionTexts.h"
#include "platform/AmountText.h"
#include "platform/FileSystem.h"

#include <QApplication>
#include <QStyle>

VersionRows::VersionRows(QObject* parent) : QAbstractTableModel(parent) {}

void VersionRows::show(const controller::RestoreCatalog& catalog, std::size_t run,
                       const QString& search, const QString& treeName) {
    // The reset brackets every change of state, so views drop their old indexes before shown_
    // changes and re-query all rows after endResetModel.
    beginResetModel();
    catalog_ = &catalog;
    run_ = run;
    treeName_ = treeName;
    shown_.clear();
    // A run past the catalog's count leaves shown_ empty, so rowCount gives 0 and rowAt gives null
    // for every row.
    if (run < catalog.Runs().size())
        shown_ = catalog.RowsMatching(run, search.toStdString());
    endResetModel();
}

void VersionRows::clear() {
    beginResetModel();
    // With shown_ also emptied, rowAt returns null before it would reach the null catalog pointer.
    catalog_ = nullptr;
    shown_.clear();
    endResetModel();
}

const controller::RestoreCatalog::Row* VersionRows::rowAt(int row) const {
    // Negative rows and rows at or past the filtered count both give null, which data() turns into
    // an empty QVariant.
    if (row < 0 || std::size_t(row) >= shown_.size())
        return nullptr;
    // shown_ holds indices into Rows(run_), so view row 2 with shown_ = {5, 9, 14} reads catalog
    // row 14.
    return &catalog_->Rows(run_)[shown_[std::size_t(row)]];
}

int VersionRows::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent index has no children.
    return parent.isValid() ? 0 : int(shown_.size());
}

int VersionRows::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Columns;
}

QVariant VersionRows::data(const QModelIndex& index, int role) const {
    const controller::RestoreCatalog::Row* row = rowAt(index.row());
    if (!row)
        return QVariant();
    // Only the File column carries an icon, chosen by whether the row is a folder.
    if (role == Qt::DecorationRole && index.column() == File)
        return QApplication::style()->standardIcon(row->folder ? QStyle::SP_DirIcon
                                                               : QStyle::SP_FileIcon);
    if (role == Qt::TextAlignmentRole && index.column() == Size)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // Display and tooltip share the same texts; any other role is empty.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    switch (index.column()) {
    case File:
        // An empty path stands for the tree's root and is shown with the tree's name.
        if (row->path.empty())
            return tr("Everything in %1").arg(treeName_);
        return QString::fromStdString(row->folder ? row->path + platform::kSeparator : row->path);
    case Size:
        // A folder shows its file count, with " file" for exactly 1 and " files" otherwise; a file
        // shows its byte size.
        return QString::fromStdString(row->folder ? platform::CountText(row->files) +
                                                        (row->files == 1 ? " file" : " files")
                                                  : platform::ByteText(row->size));
    case Modified:
        return row->folder ? QString()
                           : QString::fromStdString(controller::VersionTimeText(row->modified));
    default:
        return QVariant();
    }
}

QVariant VersionRows::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display headers have text; rows get no header.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case File:
        return tr("File");
    case Size:
        return tr("Size");
    case Modified:
        return tr("Modified");
    default:
        return QVariant();
    }
}
