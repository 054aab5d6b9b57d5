#pragma once

#include <string>

// Where the running program lives and what it is called, for code that does not use Qt.
// UTF-8, read at every call: settings and the start-with-login entry are named after the
// executable as it is now.
namespace platform::program {

// Full path of the running executable; empty when the platform cannot tell.
std::string FilePath();

// The folder the executable runs from, with the platform's separators.
std::string Folder();

// The file name without the platform's executable extension (".exe" on Windows).
std::string BaseName();

} // namespace platform::program
