#pragma once

#include <string>
#include <string_view>
#include <vector>

// What a command-line program needs of the system it runs on. Texts are UTF-8.
namespace platform::console {

// The program's arguments, its own name first. On Windows they come from the wide command
// line, so names outside the system's code page arrive whole.
std::vector<std::string> Arguments(int argc, char** argv);

// Makes standard output and standard error take UTF-8 text (the Windows console's code
// page; nothing to do elsewhere).
void UseUtf8Output();

bool StandardErrorIsTerminal();

// Whether `arg` is the system's own way of asking a program for its help besides -h and
// --help: "/?" on Windows, where no path can hold "?"; nothing elsewhere, where "/?" may
// name a folder.
bool IsSystemHelpSwitch(std::string_view arg);

// Calls `handler` when the user or the system asks the program to stop (Ctrl+C, the end of
// the session, termination). The handler may run on another thread: it only sets a flag.
void OnInterrupt(void (*handler)());

} // namespace platform::console
