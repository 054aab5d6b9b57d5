#include "system/FileControl.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <utility>

namespace FileControl {
namespace {

FolderPicker& installedPicker() {
    static FolderPicker picker;
    return picker;
}

QString showFolderDialog(QWidget* owner, const QString& start) {
    // Qt hands back the whole path, however long.
    const QString folder =
        QFileDialog::getExistingDirectory(owner, QStringLiteral("Select directory..."), start);
    return QDir::toNativeSeparators(folder);
}

QString StartFolder(const QString& start) {
    // The user looks near the folder already chosen; the top of the file system is a long
    // way from anywhere a backup goes.
    const QFileInfo folder(start);
    if (!start.isEmpty() && folder.isDir())
        return QDir::toNativeSeparators(QDir::cleanPath(folder.absoluteFilePath()));
    return QDir::toNativeSeparators(QDir::homePath());
}

} // namespace

QString BrowseForFolder(QWidget* owner, const QString& start) {
    const QString from = StartFolder(start);
    // Copied, so a picker that replaces itself while it runs stays alive.
    if (const FolderPicker picker = installedPicker())
        return picker(owner, from);
    return showFolderDialog(owner, from);
}

FolderPicker SetFolderPicker(FolderPicker picker) {
    return std::exchange(installedPicker(), std::move(picker));
}

} // namespace FileControl
