#pragma once

#include "engine/FileSync.h"
#include "platform/FileSystem.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The earlier versions of the files a run replaced. A run never overwrites a backed-up file
// without first keeping it, by a link or a rename, in a folder of its own under the
// versions folder at the destination's root: "<destination>/.pellmora-versions/
// 2026-12-17 20.05.31/<path in the destination>". Removing the versions that have expired
// is the only deletion the program makes.
namespace FileSync {

// The versions folder's name at the destination's root. It is never walked as part of the
// destination's files, nor backed up.
inline constexpr std::string_view kVersionsFolderName = ".pellmora-versions";

// One version of one file, kept by the run that replaced it.
struct KeptVersion {
    // Where the file is under the destination (and so under the source), with the host's
    // separators: "letters/notes.txt".
    std::string path;
    // When the run that replaced the file kept this version, in seconds since the epoch,
    // read from the name of that run's folder. The version held until then.
    std::int64_t keptAt = 0;
    // That run's folder under the versions folder: "2026-12-17 20.05.31".
    std::string runFolder;
    // The version's facts as kept: kind, size, modification time.
    platform::FileFacts facts;
};

// Every version kept in `destination`'s versions folder, newest first and, within one
// run, by path. None kept is no error; a versions folder that cannot be read is.
std::error_code ListVersions(const std::string& destination, std::vector<KeptVersion>& out,
                             platform::FileSystem& fs = platform::HostFileSystem());

enum class RestorePlace {
    Beside,  // next to the current file, its name marked with the version's time:
             // "notes (2026-12-17 20.05).txt"; nothing existing is touched
    InPlace, // under the file's own name; the current file is kept as a version first
};

struct RestoreRequest {
    // A file or a folder under the destination, as KeptVersion::path; empty for the whole
    // tree. A folder brings back every file below it as it was at `before`.
    std::string path;
    // The files as they were just before this time: for each file, the earliest version
    // kept at or after it, else the backup's current copy. A version's keptAt restores
    // that version.
    std::int64_t before = 0;
    RestorePlace place = RestorePlace::Beside;
    // Where to write instead of the source folder, when not empty: the files keep their
    // paths and names below it.
    std::string toFolder = {};
};

struct RestoreReport {
    // Every file written, by its full path.
    std::vector<std::string> restored;
    // What could not be restored, and why.
    std::vector<NotCopied> notRestored;
};

// Copies versions back out of `destination` into `source` (or the request's folder).
// Nothing is written anywhere else, and nothing in the source is replaced without its
// current content being kept as a version first.
RestoreReport RestoreVersions(const std::string& source, const std::string& destination,
                              const RestoreRequest& request,
                              platform::FileSystem& fs = platform::HostFileSystem());

// Removes the run folders in `destination`'s versions folder older than `keepDays` days at
// `now` (seconds since the epoch); keepDays 0 removes nothing. Only folders named as a run
// names them and dated in the past are removed; nothing else there is touched, and no link
// is followed. Reports what it could not remove.
std::vector<NotCopied> RemoveExpiredVersions(const std::string& destination, int keepDays,
                                             std::int64_t now,
                                             platform::FileSystem& fs = platform::HostFileSystem());

// Whether one run replaced an unusually large share of the files it compared (a crashed
// editor, a mistaken overwrite, ransomware): see Versions.cpp for the thresholds and why.
bool IsMassChange(const SyncReport& report);

// Says when to raise the alarm for a mass change: once for a run of such changes, not
// again for each run that continues it. A run without one ends the stretch.
class MassChangeAlarm {
  public:
    // True when `report`'s run is a mass change and the run before it was not.
    bool shouldRaise(const SyncReport& report);

  private:
    bool raised_ = false;
};

} // namespace FileSync
