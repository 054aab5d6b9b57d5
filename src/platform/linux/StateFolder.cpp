#include "platform/StateFolder.h"

#include "ProductInfo.h"

#include <cstdlib>

namespace platform {

std::string StateFolder() {
    // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return std::string(state) + "/" + product::kId;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/state/" + product::kId;
    return {};
}

} // namespace platform
