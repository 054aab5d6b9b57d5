#pragma once

#include "engine/FileSync.h"

#include <optional>
#include <system_error>
#include <vector>

// Comparing the files of one folder level with their copies.
namespace FileSync::detail {

// The entries a status table has a row for on the source side.
inline bool isFileRow(platform::EntryKind kind) {
    return kind == platform::EntryKind::File || kind == platform::EntryKind::Symlink;
}

// Whether a destination that keeps `limits` stores `source` as `stored`: rounded to its
// step, or clamped to the range it can hold, the time is still the source's.
bool keptAsStored(std::int64_t source, std::int64_t stored, const platform::TimeLimits& limits);

// What the destination folder keeps of times, asked once and only when a comparison
// needs it.
class LazyTimeLimits {
  public:
    LazyTimeLimits(platform::FileSystem& fs, const platform::Folder& folder)
        : fs_(fs), folder_(folder) {}
    const platform::TimeLimits& get() {
        if (!limits_)
            limits_ = fs_.timeLimits(folder_);
        return *limits_;
    }

  private:
    platform::FileSystem& fs_;
    const platform::Folder& folder_;
    std::optional<platform::TimeLimits> limits_;
};

// One folder level compared, with the source facts the copies of its rows need.
struct Comparison {
    FileStatusTable table;
    std::vector<platform::FileFacts> sourceFacts; // by row
    std::vector<std::error_code> sourceError;     // by row: why the source could not be read
    // By row: the copy's permissions or group are not the source's. That alone is no reason
    // to copy the file again.
    std::vector<bool> accessDiffers;
    // The files with more than one name on either side, as they were compared.
    std::vector<LinkedFile> linked;
};

Comparison compareLevel(platform::FileSystem& fs, const platform::Folder& src,
                        const std::vector<platform::Entry>& srcEntries, const platform::Folder& dst,
                        const std::vector<platform::Entry>& dstEntries, LazyTimeLimits& limits);

} // namespace FileSync::detail
