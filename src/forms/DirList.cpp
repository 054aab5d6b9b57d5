/*
 * Shows a folder as a chain of open folders from its volume's root down to it, with its subfolders
 * listed closed below. Double-clicking a row, or pressing Enter on it, moves there. setPath checks
 * and normalizes the path, then rebuilds the tree through fill and emits pathChanged. Each row
 * keeps its full path under kPathRole, since its text is only a name.
 */
#include "forms/DirList.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStorageInfo>
#include <QStyle>

namespace {
constexpr int kPathRole = Qt::UserRole;
}

DirList::DirList(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIndentation(fontMetrics().averageCharWidth() * 2);
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { setPath(item->data(0, kPathRole).toString()); });
    setPath(QDir::currentPath());
}

void DirList::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        setPath(currentItem()->data(0, kPathRole).toString());
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

bool DirList::setPath(const QString& folder) {
    if (folder.isEmpty())
        return false;
    const QFileInfo info(folder);
    // A folder that exists but cannot be listed is refused, and the shown path stays as it was.
    if (!info.isDir() || !info.isReadable() || !QDir(info.absoluteFilePath()).isReadable())
        return false;
    const QString path = QDir::toNativeSeparators(QDir::cleanPath(info.absoluteFilePath()));
    // The same path returns true without refilling or emitting, so pathChanged reports only real
    // moves.
    if (path == path_)
        return true;
    path_ = path;
    fill();
    emit pathChanged(path_);
    return true;
}

void DirList::fill() {
    clear();
    const QString current = QDir::fromNativeSeparators(path_);
    QString root = QStorageInfo(current).rootPath();
    // If the volume root is unknown or is not a prefix of the path, the tree starts at the file
    // system root instead.
    if (root.isEmpty() || !current.startsWith(root))
        root = QDir::rootPath();

    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);

    auto* item = new QTreeWidgetItem(this, {QDir::toNativeSeparators(root)});
    item->setIcon(0, open);
    item->setData(0, kPathRole, root);
    QString walked = root;
    // For example, "/data/photos/trips" on a volume rooted at "/data" leaves "/photos/trips" after
    // the root, giving rows "photos" and "trips".
    for (const QString& name : current.mid(root.size()).split(u'/', Qt::SkipEmptyParts)) {
        walked = QDir(walked).filePath(name);
        item = new QTreeWidgetItem(item, {name});
        item->setIcon(0, open);
        item->setData(0, kPathRole, walked);
    }
    QTreeWidgetItem* currentItem = item;

    const QDir dir(current);
    for (const QString& name :
         dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        auto* sub = new QTreeWidgetItem(currentItem, {name});
        sub->setIcon(0, closed);
        sub->setData(0, kPathRole, dir.filePath(name));
    }
    expandAll();
    setCurrentItem(currentItem);
    // The current folder is put at the top so that its subfolders show below it.
    scrollToItem(currentItem, QAbstractItemView::PositionAtTop);
}
