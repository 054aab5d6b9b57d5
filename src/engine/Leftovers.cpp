#include "engine/Leftovers.h"

#include <string_view>
#include <unordered_set>

namespace FileSync::detail {

using namespace platform;

std::error_code listDestination(FileSystem& fs, const Folder& folder, std::vector<Entry>& entries,
                                bool tidy, const std::vector<Entry>& sourceEntries) {
    std::error_code ec = fs.listFolder(folder, entries);
    std::unordered_set<std::string_view> sourceNames;
    std::erase_if(entries, [&](const Entry& e) {
        if (!IsTemporaryName(e.name))
            return false;
        if (tidy) {
            // A source file of that name makes it a copy of the user's, whatever it looks
            // like: only what the program provably made and left is removed.
            if (sourceNames.empty())
                for (const Entry& s : sourceEntries)
                    sourceNames.insert(s.name);
            if (!sourceNames.contains(e.name) && fs.isAbandonedTemporary(folder, e.name))
                fs.removeFile(folder, e.name);
        }
        return true;
    });
    return ec;
}

} // namespace FileSync::detail
