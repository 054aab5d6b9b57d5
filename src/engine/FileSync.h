#pragma once

#include "engine/SyncError.h"
#include "engine/WalkRecord.h"
#include "platform/FileSystem.h"
#include "platform/RunChannel.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The backup engine: compares folders, decides per file, copies, walks the tree.
namespace FileSync {

struct StatusRow {
    std::string name;
    std::int32_t code = 0;
};

// Row 0 is never written; rows 1..N hold one file each. An empty table means there was
// nothing to record.
using FileStatusTable = std::vector<StatusRow>;

namespace Status {
constexpr std::int32_t CopyMissing = -2;
constexpr std::int32_t DestinationOnly = -1;
constexpr std::int32_t Equal = 0;
constexpr std::int32_t SourceNewer = 1;
constexpr std::int32_t CopyNewer = 2;
constexpr std::int32_t SizeDiffers = 4;
constexpr std::int32_t AttributesDiffer = 8;
} // namespace Status

enum class CopyAction { None, ToDestination, Keep };

CopyAction DecideCopyAction(std::int32_t code);

// Why a run could not do its job as a whole, beside the items it lists: the first such
// cause it met.
enum class RunProblem {
    None,
    SourceMissing,           // the source folder is not there
    SourceUnreadable,        // it is there but cannot be opened or listed
    DestinationMissing,      // neither it nor the folder to make it in is there (a disk unplugged)
    DestinationNotConnected, // the volume it was backed up onto is not where it is now
    DestinationUnusable,     // it cannot be opened or made (not a folder, access refused)
    DestinationReadOnly,     // the destination refuses writes: a read-only volume or folder
    DestinationFull,         // no room left on the destination
    SameFolder,              // source and destination are one folder
    DestinationInsideSource, // the destination lies in the source tree (left out of the walk)
    SourceInsideDestination, // the source lies in the destination tree: nothing is written
};

// What a run did. The engine shows nothing; its caller decides what to tell the user.
struct SyncReport {
    std::uint64_t filesCopied = 0;
    std::uint64_t bytesCopied = 0;
    // Items that needed copying and were not: the run did not finish its job for them.
    std::vector<NotCopied> notCopied;
    // Items left out on purpose (special files, the destination inside the source).
    std::vector<NotCopied> skipped;
    RunProblem problem = RunProblem::None;
    // The folder `problem` is about, as the run was given it.
    std::string problemFolder;
    // The volume the destination was found on (FileSystem::volumeOf) once the run got to
    // it and may write there; empty when it did not, or when the host cannot tell.
    std::string destinationVolume;
    // The caller asked the run to stop before it had been through the tree.
    bool stopped = false;
    // Files that were already in the destination and were compared with their source, and
    // how many of those were replaced by a newer copy (their earlier versions kept).
    std::uint64_t filesCompared = 0;
    std::uint64_t filesReplaced = 0;
    // This run's folder under the versions folder, by its full path, once it kept a
    // version; empty when it kept none.
    std::string versionsFolder;
    // Expired versions the run could not remove, and why. They stay, and are tried again at
    // the next run; the backup itself is not affected, so this is no failure of the run.
    std::vector<NotCopied> versionsNotRemoved;
};

// Days a kept version of a replaced file stays before it expires, unless the user says
// otherwise; 0 keeps versions for ever.
inline constexpr int kDefaultKeepVersionsDays = 30;

// How a run goes about its work.
struct RunOptions {
    // Compares and reports as a real run does, and writes nothing: no copy, no folder made,
    // no leftover removed. Files that would be copied count as copied in the report.
    bool dryRun = false;
    // Told of each file once it is copied (in a dry run: once it is found to need copying),
    // by its path under the source as the report writes paths.
    std::function<void(const std::string& sourcePath, std::uint64_t bytes)> copied;
    // The volume this destination was last backed up onto (SyncReport::destinationVolume
    // of that run); empty when none is known. A destination now on another volume, or
    // missing where it would be made on another one, is neither made nor written: the
    // disk is taken to be unplugged, its empty mount point left behind.
    std::string expectedVolume;
    // Versions kept in the destination's versions folder older than this many days are
    // removed at the end of the run; 0 keeps them for ever.
    int keepVersionsDays = kDefaultKeepVersionsDays;
};

// What a run works with beside its two folders; every field has its everyday value, so a
// caller names only what it changes: SyncFolder(source, destination, &report, {.fs = &fs}).
struct RunRequest {
    RunOptions options = {};
    // Told how far the run has got, and lets its events through between files, folders
    // and chunks of a large file; none: a run nobody watches.
    platform::RunChannel* channel = nullptr;
    // The file system the run works on; none: the host's.
    platform::FileSystem* fs = nullptr;
};

// The status of every file directly in `source` against `destination`. No table when
// either folder cannot be opened or listed.
std::optional<FileStatusTable>
CompareFolders(std::string source, std::string destination,
               platform::FileSystem& fs = platform::HostFileSystem());

// Brings the files directly in `destination` up to date; false when the folders could
// not be compared (nothing copied).
bool SyncFiles(std::string source, std::string destination, SyncReport* report = nullptr,
               const RunRequest& request = {});

// Backs up the whole tree under `source` into `destination`.
void SyncFolder(std::string source, std::string destination, SyncReport* report = nullptr,
                const RunRequest& request = {});

// Backs up the whole tree as SyncFolder does, but walks only the folders the journal
// heard of changes in, and repeats what the last walk reported of the others. Without a
// journal, or when it asks for one, this is a full walk.
// A dry run changes nothing the journal could hear of, so it walks everything.
void SyncChanges(std::string source, std::string destination, WalkJournal* journal,
                 SyncReport* report = nullptr, const RunRequest& request = {});

// Builds a status table in the room counted before the walk; rows past the room stay
// blank, as a folder that gained files since the counting has no place for them.
class StatusTableBuilder {
  public:
    explicit StatusTableBuilder(std::size_t room) : rows_(room + 1) {}
    // Advances the row counter; returns the row number used.
    std::size_t add(std::string_view name, std::int32_t code);
    std::size_t count() const { return counter_; }
    FileStatusTable finish() &&;

  private:
    FileStatusTable rows_;
    std::size_t counter_ = 0;
};

} // namespace FileSync
