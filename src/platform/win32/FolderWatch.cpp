#include "platform/FolderWatch.h"

namespace platform {

// Not offered yet on Windows: every folder counts as unwatched, so every run walks in full.
std::unique_ptr<FolderWatch> FolderWatch::Open() {
    return nullptr;
}

std::vector<std::string> MountsBelow(const platform::Folder&) {
    return {};
}

} // namespace platform
