#pragma once

#include <string>

namespace platform {

// The user's folder for what the program keeps about its own work (its run log), in UTF-8:
// $XDG_STATE_HOME/pellmora, by default ~/.local/state/pellmora, on Linux;
// %LOCALAPPDATA%\Pellmora on Windows. Empty when neither the variable nor a home is known.
// Not made here.
std::string StateFolder();

} // namespace platform
