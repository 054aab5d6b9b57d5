/*
 * Builds the restore window's lists from kept versions. The constructor groups the versions by run
 * folder, orders the runs newest first and, for each run, turns its files into sorted tree rows
 * with a lower-cased copy of every path. The two matching methods then only scan those folded
 * paths and return indexes into Runs() and Rows(run).
 */
#include "controller/RestoreCatalog.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <map>

namespace controller {
namespace {

std::string Folded(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return folded;
}

// Path order, name by name: "a/b/c" before "a.txt", as a folder's files follow it.
bool PathBefore(std::string_view a, std::string_view b) {
    // The separator sorts below every other byte. In "a/b/c" against "a.txt", '/' (0) comes before
    // '.' (46), so a folder's contents stay together.
    const auto key = [](char c) { return c == platform::kSeparator ? 0 : int((unsigned char)c); };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return key(x) < key(y); });
}

std::vector<RestoreCatalog::Row> RowsOf(std::vector<const FileSync::KeptVersion*> files) {
    std::sort(files.begin(), files.end(),
              [](const auto* a, const auto* b) { return PathBefore(a->path, b->path); });
    std::vector<RestoreCatalog::Row> rows;
    rows.reserve(files.size() + files.size() / 8 + 1);
    // Row 0 is the whole tree and already counts every file. It is never pushed onto open, so the
    // loop does not count files for it a second time.
    rows.push_back({std::string(), true, files.size(), 0, 0});
    // The folders the last file was in, as rows, outermost first.
    std::vector<std::size_t> open;
    for (const FileSync::KeptVersion* file : files) {
        const std::string& path = file->path;
        std::size_t depth = 0;
        for (std::size_t at = path.find(platform::kSeparator); at != std::string::npos;
             at = path.find(platform::kSeparator, at + 1), ++depth) {
            const std::string_view folder(path.data(), at);
            // The previous file had the same folder at this depth, so it is already a row;
            // continue still moves on to the next separator.
            if (depth < open.size() && rows[open[depth]].path == folder)
                continue;
            open.resize(depth);
            open.push_back(rows.size());
            rows.push_back({std::string(folder), true, 0, 0, 0});
        }
        // Drops the deeper folders left over from the previous file. For "a/b/x" then "a/c", the
        // rows are root, "a", "a/b", "a/b/x" and "a/c", and "a/c" counts only toward "a".
        open.resize(depth);
        for (std::size_t row : open)
            ++rows[row].files;
        rows.push_back({path, false, 1, file->facts.size, file->facts.modifiedSeconds});
    }
    return rows;
}

} // namespace

RestoreCatalog::RestoreCatalog(const std::vector<FileSync::KeptVersion>& versions)
    : versions_(versions.size()) {
    std::map<std::string, std::vector<const FileSync::KeptVersion*>> byRun;
    std::map<std::string, std::int64_t> times;
    for (const FileSync::KeptVersion& version : versions) {
        byRun[version.runFolder].push_back(&version);
        // A run's time is that of the last version listed for its folder.
        times[version.runFolder] = version.keptAt;
    }
    for (const auto& [folder, files] : byRun)
        runs_.push_back({times[folder], folder, files.size()});
    std::sort(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) {
        // Equal times fall back to the folder name, descending, so the order is fixed.
        return a.keptAt != b.keptAt ? a.keptAt > b.keptAt : a.runFolder > b.runFolder;
    });
    for (const Run& run : runs_) {
        rows_.push_back(RowsOf(byRun[run.runFolder]));
        std::vector<std::string>& folded = folded_.emplace_back();
        folded.reserve(rows_.back().size());
        for (const Row& row : rows_.back())
            folded.push_back(Folded(row.path));
    }
}

std::vector<std::size_t> RestoreCatalog::RunsMatching(std::string_view search) const {
    const std::string wanted = Folded(search);
    std::vector<std::size_t> matching;
    for (std::size_t run = 0; run < runs_.size(); ++run) {
        const auto& paths = folded_[run];
        if (wanted.empty() || std::any_of(paths.begin(), paths.end(), [&](const std::string& p) {
                return p.find(wanted) != std::string::npos;
            }))
            matching.push_back(run);
    }
    return matching;
}

std::vector<std::size_t> RestoreCatalog::RowsMatching(std::size_t run,
                                                      std::string_view search) const {
    const std::string wanted = Folded(search);
    const auto& paths = folded_[run];
    std::vector<std::size_t> matching;
    matching.reserve(wanted.empty() ? paths.size() : 64);
    for (std::size_t row = 0; row < paths.size(); ++row)
        if (wanted.empty() || (row > 0 && paths[row].find(wanted) != std::string::npos))
            matching.push_back(row);
    return matching;
}

} // namespace controller
