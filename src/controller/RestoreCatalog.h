#pragma once

#include "engine/Versions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace controller {

// The versions kept at one destination as the restore window lists them, the same for every
// front end: the runs that kept them, newest first, and for the run chosen, the whole tree,
// its folders and its files in path order, each folder just before what it holds. The
// window shows a slice of these rows at a time, so a run of 100,000 files costs one pass
// here and none per row drawn.
class RestoreCatalog {
  public:
    struct Run {
        std::int64_t keptAt = 0;
        std::string runFolder;
        std::size_t files = 0;
    };
    struct Row {
        // Below the destination, with the host's separators; empty for the whole tree.
        std::string path;
        bool folder = false;
        // For a folder, the files kept below it; 1 for a file.
        std::size_t files = 0;
        // For a file, the kept version's facts.
        std::uint64_t size = 0;
        std::int64_t modified = 0;
    };

    RestoreCatalog() = default;
    explicit RestoreCatalog(const std::vector<FileSync::KeptVersion>& versions);

    const std::vector<Run>& Runs() const { return runs_; }
    std::size_t Versions() const { return versions_; }

    // The runs that kept a file whose path holds `search` (letter case aside), newest first;
    // every run for the empty text.
    std::vector<std::size_t> RunsMatching(std::string_view search) const;
    // The rows of run `run`, and those of them whose path holds `search`; the whole tree
    // only without a search.
    const std::vector<Row>& Rows(std::size_t run) const { return rows_[run]; }
    std::vector<std::size_t> RowsMatching(std::size_t run, std::string_view search) const;

  private:
    std::vector<Run> runs_;
    std::vector<std::vector<Row>> rows_;
    // Each row's path with ASCII letters in lower case, for the search.
    std::vector<std::vector<std::string>> folded_;
    std::size_t versions_ = 0;
};

} // namespace controller
