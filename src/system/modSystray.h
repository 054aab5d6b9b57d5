#pragma once

#include "system/NotifyIcon.h"

#include <QString>

// The program's place in the desktop: the start-with-login entry and, in NotifyIcon.h, the
// tray icon.
namespace modSystray {

// Makes the desktop start `path` at login: the entry named `valueName` is written into
// the autostart folder, and only then taken out of the parking folder.
void EnableAutoStart(const QString& path, const QString& valueName);

// The reverse: the entry leaves the autostart folder and is kept in the parking folder
// when that folder exists (it is never created).
void DisableAutoStart(const QString& path, const QString& valueName);

// The running executable's full path: program folder, separator, file name.
QString AutoStartPath();

// The entry's name: the running executable's base name.
QString AutoStartValueName();

} // namespace modSystray
