#include "system/FileControl.h"

#include <QDir>
#include <QFileDialog>

#include <utility>

namespace FileControl {
namespace {

FolderPicker& installedPicker() {
    static FolderPicker picker;
    return picker;
}

QString showFolderDialog(QWidget* owner) {
    // The root of the file system is the top of the folder tree here; Qt hands back the
    // whole path, however long.
    const QString folder = QFileDialog::getExistingDirectory(
        owner, QStringLiteral("Select directory..."), QDir::rootPath());
    return QDir::toNativeSeparators(folder);
}

} // namespace

QString BrowseForFolder(QWidget* owner) {
    // Copied, so a picker that replaces itself while it runs stays alive.
    if (const FolderPicker picker = installedPicker())
        return picker(owner);
    return showFolderDialog(owner);
}

FolderPicker SetFolderPicker(FolderPicker picker) {
    return std::exchange(installedPicker(), std::move(picker));
}

} // namespace FileControl
