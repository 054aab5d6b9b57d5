#pragma once

#include "platform/FileSystem.h"

#include <system_error>
#include <vector>

// The temporary files copies leave behind in the destination.
namespace FileSync::detail {

// Lists a destination folder without the temporary files of copies; with `tidy`, the
// leftovers of dead runs are removed, but never a name the source also holds.
std::error_code listDestination(platform::FileSystem& fs, const platform::Folder& folder,
                                std::vector<platform::Entry>& entries, bool tidy,
                                const std::vector<platform::Entry>& sourceEntries);

} // namespace FileSync::detail
