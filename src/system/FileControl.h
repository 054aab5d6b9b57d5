#pragma once

#include <QString>

#include <functional>

class QWidget;

// The folder picker. The main window's fields and options are kept by the controller's
// settings (controller/StoredSettings.h).
namespace FileControl {

// Shows the platform's folder dialog owned by `owner`, opened at `start` when that names a
// folder, else at the user's home folder; the chosen folder's full path, or the empty
// text on cancel.
QString BrowseForFolder(QWidget* owner, const QString& start);

// Tests script the picker's answer, as a modal dialog cannot run headless; the picker is
// given the folder the dialog would open at. Returns the picker it replaces; an empty
// function restores the real dialog.
using FolderPicker = std::function<QString(QWidget* owner, const QString& start)>;
FolderPicker SetFolderPicker(FolderPicker picker);

} // namespace FileControl
