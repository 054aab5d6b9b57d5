#include "forms/DriveList.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QWheelEvent>

#include <algorithm>

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
    // Not the combo box's wheel focus: a wheel turn over the window must not take the list.
    setFocusPolicy(Qt::StrongFocus);
    setVolumes(MountedVolumes());
    selectRoot(QStorageInfo(QDir::currentPath()).rootPath());
}

QStringList DriveList::MountedVolumes() {
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Containers bind-mount single files; those are not drives.
        if (QFileInfo(volume.rootPath()).isDir() && !roots.contains(volume.rootPath()))
            roots.append(volume.rootPath());
    }
    std::sort(roots.begin(), roots.end(), [](const QString& a, const QString& b) {
        if (a == QDir::rootPath() || b == QDir::rootPath())
            return a == QDir::rootPath() && b != QDir::rootPath();
        return a < b;
    });
    return roots;
}

void DriveList::setVolumes(const QStringList& roots) {
    const QString selected = Drive();
    const QSignalBlocker quiet(this);
    clear();
    for (const QString& root : roots) {
        const QString label = QStorageInfo(root).name();
        const bool ownLabel = !label.isEmpty() && root != QDir::rootPath();
        addItem(ownLabel ? QStringLiteral("%1 [%2]").arg(QDir::toNativeSeparators(root), label)
                         : QDir::toNativeSeparators(root),
                root);
    }
    selectRoot(selected);
}

QString DriveList::Drive() const {
    return currentData().toString();
}

QString DriveList::CurrentFolderOn(const QString& root) const {
    const QString current = QDir::currentPath();
    return QStorageInfo(current).rootPath() == root ? current : root;
}

void DriveList::wheelEvent(QWheelEvent* event) {
    // Picking a drive rewrites and stores that side's folder, and the next backup goes
    // there: a scroll that passes over the list on its way down the window must not.
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void DriveList::selectRoot(const QString& root) {
    const QSignalBlocker quiet(this);
    const int index = findData(root);
    setCurrentIndex(index >= 0 ? index : (count() > 0 ? 0 : -1));
}
