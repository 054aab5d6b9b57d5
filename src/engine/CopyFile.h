#pragma once

#include "engine/RunReport.h"

#include <cstdint>
#include <string>

// Copying one file into the destination, with its retries and the report of why it failed.
namespace FileSync::detail {

// Where a destination folder stands: the walk needs its file system for the flush.
struct Place {
    const platform::Folder& folder;
    const std::string& path;
    std::uint64_t device;
};

// Copies `name` of `src` (as listed) into `dst`, or in a dry run counts it as copied; the
// report hears of the copy or of why it failed. True when the destination was written.
bool copyFile(platform::FileSystem& fs, RunReport& report, bool dryRun, const platform::Folder& src,
              const std::string& name, const platform::FileFacts& listed, const Place& dst,
              const platform::CopyInto& into, const std::string& srcPath);

} // namespace FileSync::detail
