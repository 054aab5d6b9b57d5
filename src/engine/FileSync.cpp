/*
 * Entry points of the backup engine. CompareFolders compares one folder level through
 * compareLevel. The sync calls each build a detail::Run over the request's file system and
 * channel, which default to the host's and a quiet one. StatusTableBuilder fills a table sized
 * before the walk, and DecideCopyAction turns one row's code into what to do.
 */
#include "engine/FileSync.h"

#include "engine/Compare.h"
#include "engine/Walk.h"

#include <utility>

namespace FileSync {

using namespace platform;

namespace {

platform::FileSystem& fileSystemOf(const RunRequest& request) {
    return request.fs ? *request.fs : platform::HostFileSystem();
}

platform::RunChannel& channelOf(const RunRequest& request) {
    return request.channel ? *request.channel : platform::QuietChannel();
}

} // namespace

std::size_t StatusTableBuilder::add(std::string_view name, std::int32_t code) {
    // The counter moves on even past the room, so the caller can tell by the returned row whether
    // it was stored: with room 2, the third add returns 3 and writes nothing.
    ++counter_;
    if (counter_ < rows_.size())
        rows_[counter_] = {std::string(name), code};
    return counter_;
}

FileStatusTable StatusTableBuilder::finish() && {
    if (counter_ == 0)
        return {};
    // This trims unused room, or pads with blank rows when more were added than fit: room 3 with 5
    // adds gives rows 0..5, 4 and 5 empty.
    rows_.resize(counter_ + 1);
    return std::move(rows_);
}

CopyAction DecideCopyAction(std::int32_t code) {
    if (code == Status::Equal)
        return CopyAction::None;
    if (code == Status::CopyMissing)
        return CopyAction::ToDestination;
    if (code == Status::DestinationOnly)
        return CopyAction::Keep;
    // Only the bare attribute bit is ignored; 8|4 falls through to a copy.
    if (code == Status::AttributesDiffer)
        return CopyAction::None;
    // A newer copy is kept whatever its size or attribute bits (2|4 = 6 gives Keep); anything else
    // left, such as 0|4 or 1|8, is copied.
    if ((code & 3) == Status::CopyNewer)
        return CopyAction::Keep;
    return CopyAction::ToDestination;
}

std::optional<FileStatusTable> CompareFolders(std::string source, std::string destination,
                                              FileSystem& fs) {
    Folder src, dst;
    std::vector<Entry> srcEntries, dstEntries;
    if (fs.openFolder(source, src) || fs.openFolder(destination, dst) ||
        fs.listFolder(src, srcEntries) || fs.listFolder(dst, dstEntries))
        return std::nullopt;
    // Leftover temporary files must not count as destination-only rows.
    std::erase_if(dstEntries, [](const Entry& e) { return IsTemporaryName(e.name); });
    detail::LazyTimeLimits limits(fs, dst);
    return detail::compareLevel(fs, src, srcEntries, dst, dstEntries, limits).table;
}

bool SyncFiles(std::string source, std::string destination, SyncReport* report,
               const RunRequest& request) {
    return detail::Run(fileSystemOf(request), report, channelOf(request), request.options)
        .syncFiles(source, destination);
}

void SyncFolder(std::string source, std::string destination, SyncReport* report,
                const RunRequest& request) {
    detail::Run(fileSystemOf(request), report, channelOf(request), request.options)
        .backup(source, destination);
}

void SyncChanges(std::string source, std::string destination, WalkJournal* journal,
                 SyncReport* report, const RunRequest& request) {
    const RunOptions& options = request.options;
    detail::Run run(fileSystemOf(request), report, channelOf(request), options,
                    options.dryRun ? nullptr : journal);
    try {
        run.backup(source, destination);
    } catch (...) {
        // This drops what the journal recorded of a walk that did not finish before the exception
        // goes on.
        run.abandonRecord();
        throw;
    }
}

} // namespace FileSync
