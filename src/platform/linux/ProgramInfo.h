#pragma once

#include <QString>

// Where the running program lives and what it is called. Read at every call, as
// settings and the start-with-login entry are named after the executable as it is now.
namespace platform {

// Full path of the running executable; empty when the platform cannot tell.
QString ExecutableFilePath();

// The folder the executable runs from, with the platform's separators.
QString ProgramFolder();

// The executable's file name, extension included.
QString ExecutableFileName();

// The file name without the platform's executable extension (".exe" on Windows; Linux
// programs have none, so a name like "pellmora-1.0" stays whole).
QString ExecutableBaseName();

} // namespace platform
