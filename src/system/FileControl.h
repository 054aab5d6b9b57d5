#pragma once

#include <QString>

#include <functional>

class QObject;
class QWidget;

// Persistence of the main window's fields and options, and the folder picker.
namespace FileControl {

// Stores `value` under (executable's base name, "Settings", control's objectName).
void SaveControlSetting(const QObject& control, const QString& value);

// The text stored for the control, or the empty text when nothing is stored or
// anything fails. Never throws.
QString LoadControlSetting(const QObject& control);

// Shows the platform's folder dialog owned by `owner`; the chosen folder's full path,
// or the empty text on cancel.
QString BrowseForFolder(QWidget* owner);

// Tests script the picker's answer, as a modal dialog cannot run headless. Returns the
// picker it replaces; an empty function restores the real dialog.
using FolderPicker = std::function<QString(QWidget* owner)>;
FolderPicker SetFolderPicker(FolderPicker picker);

// The entries of the sections "start" and "config", one function each, so the window
// code names what it means rather than where it is stored.
void SaveHideFlag();                   // "start"/"hide" = "1"
QString ReadHideFlag();                // default "0"
void SaveAutoBoot(int value);          // "start"/"autoBoot"
QString ReadAutoBoot();                // default "0"
void SaveAutoStartBackup(bool ticked); // "config"/"auto" = "true" / "false", application "pellmora"
QString ReadAutoStartBackup();         // default ""

} // namespace FileControl
