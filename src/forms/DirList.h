#pragma once

#include <QString>
#include <QTreeWidget>

// A folder list: the chain of folders from the volume root down to the current folder,
// then the current folder's subfolders. A double click opens a folder (makes it current);
// a single click only selects it.
class DirList : public QTreeWidget {
    Q_OBJECT
  public:
    explicit DirList(QWidget* parent = nullptr);

    // The current folder, a full path without a trailing separator (a root keeps its own).
    QString Path() const { return path_; }

    // Makes `folder` current and emits pathChanged when that changes the path. A folder
    // that does not exist or cannot be read leaves everything as it was and returns false.
    bool setPath(const QString& folder);

  signals:
    void pathChanged(const QString& path);

  protected:
    // Enter opens the selected folder, as a double click does.
    void keyPressEvent(QKeyEvent* event) override;
    // No expand/collapse marks: the list shows one fixed chain, not a tree to browse.
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

  private:
    void fill();

    QString path_;
};
