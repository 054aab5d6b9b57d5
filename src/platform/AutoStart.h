#pragma once

#include <string>

// Starting the program when the user logs in, for code that does not use Qt. Texts are
// UTF-8. One entry per program, named `valueName` and holding `path`, moves between an
// active place the session reads at log-in and a parking place beside it that nothing
// reads. The parking place is never created by the program.
//
// Linux: desktop entries in $XDG_CONFIG_HOME/autostart and autostart-. Windows: string
// values in HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run and Run-
// (the per-user keys, which an ordinary user can write).
namespace platform {

// The entry is written into the active place, and only then taken out of the parking
// place, so a failed write loses nothing.
void EnableAutoStart(const std::string& path, const std::string& valueName);

// The entry leaves the active place and is kept in the parking place when it exists.
void DisableAutoStart(const std::string& path, const std::string& valueName);

// What the entry holds for the running program: program folder, separator, file name.
std::string AutoStartPath();

// The entry's name: the running executable's base name.
std::string AutoStartValueName();

} // namespace platform
