#pragma once

#include <string>

namespace testsupport {

// Removes the folder `path` (absolute, not yet in the \\?\ form) with everything in it, read-
// only files too. Each name is reached in the \\?\ form, so that names Win32 cannot spell
// otherwise ("d.", "sp ") and paths of any length go as well; std::filesystem strips them
// and can loop on them.
void RemoveTree(const std::wstring& path);

} // namespace testsupport
