#pragma once

#include "engine/SyncError.h"
#include "platform/FileSystem.h"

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

struct NotCopied {
    std::string path;
    std::string reason;
};

// What a run did. The engine shows nothing; its caller decides what to tell the user.
struct SyncReport {
    std::uint64_t filesCopied = 0;
    std::uint64_t bytesCopied = 0;
    // Items that needed copying and were not: the run did not finish its job for them.
    std::vector<NotCopied> notCopied;
    // Items left out on purpose (special files, the destination inside the source).
    std::vector<NotCopied> skipped;
};

// How a run goes about its work.
struct RunOptions {
    // Compares and reports as a real run does, and writes nothing: no copy, no folder made,
    // no leftover removed. Files that would be copied count as copied in the report.
    bool dryRun = false;
    // Told of each file once it is copied (in a dry run: once it is found to need copying),
    // by its path under the source as the report writes paths.
    std::function<void(const std::string& sourcePath, std::uint64_t bytes)> copied;
};

// The status of every file directly in `source` against `destination`. No table when
// either folder cannot be opened or listed.
std::optional<FileStatusTable>
CompareFolders(std::string source, std::string destination,
               platform::FileSystem& fs = platform::HostFileSystem());

// Brings the files directly in `destination` up to date; false when the folders could
// not be compared (nothing copied).
bool SyncFiles(std::string source, std::string destination, SyncReport* report = nullptr,
               platform::FileSystem& fs = platform::HostFileSystem());

// Backs up the whole tree under `source` into `destination`.
void SyncFolder(std::string source, std::string destination, SyncReport* report = nullptr,
                platform::FileSystem& fs = platform::HostFileSystem());
void SyncFolder(std::string source, std::string destination, SyncReport* report,
                const RunOptions& options, platform::FileSystem& fs = platform::HostFileSystem());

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
