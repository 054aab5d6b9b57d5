#pragma once

#include "engine/RunReport.h"

#include <string>
#include <vector>

// Source names that a destination folding letter case would take for one.
namespace FileSync::detail {

// Leaves out, and reports, every source entry whose name another one already owns on
// a destination that folds letter case.
void resolveFoldedNames(platform::FileSystem& fs, RunReport& report, const platform::Folder& src,
                        std::vector<platform::Entry>& srcEntries, const std::string& srcPath,
                        const platform::Folder& dst,
                        const std::vector<platform::Entry>& dstEntries);

} // namespace FileSync::detail
