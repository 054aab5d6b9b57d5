#pragma once

#include "platform/FileSystem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The record a journaled run follows, and every rule of which folders a run visits.
namespace FileSync {

struct NotCopied {
    std::string path;
    std::string reason;
};

class WalkJournal;

// A file with more names than this one, on either side, as the last comparison found it: a
// write through another name (in another folder, or outside the tree) is not heard of in
// this folder, so its facts are looked at again at every run.
struct LinkedFile {
    std::string name;
    platform::FileFacts source;
    // Its copy; none when there was none.
    std::optional<platform::FileFacts> copy;
};

// What a walk found in one folder, kept between runs so that a later run can leave out the
// folders in which nothing changed since: the same relative path on both sides.
struct FolderRecord {
    std::string name;
    FolderRecord* parent = nullptr;
    // The subfolders the walk entered, in the order it entered them.
    std::vector<std::unique_ptr<FolderRecord>> children;
    // What the walk reported while it compared this folder (not its subfolders).
    std::vector<NotCopied> notCopied;
    std::vector<NotCopied> skipped;
    // The files of this folder with more than one name.
    std::vector<LinkedFile> linked;
    // Compare this folder at the next run.
    bool changed = true;
    // Walk everything below it at the next run: it appeared, or its watch was lost.
    bool whole = true;
    // Some folder below it must be visited at the next run.
    bool below = true;
    // No change here can be heard of: it is compared at every run.
    bool unwatched = false;
    // The watcher's marks for the two sides; -1 when not watched.
    std::int64_t sourceWatch = -1;
    std::int64_t destinationWatch = -1;

    FolderRecord* child(std::string_view childName) const;

    // The rules of a visit, as the journal sets them and the walk follows them.
    // The next run goes into this folder, to compare it, to look at its linked files, or to
    // reach one below it.
    bool mustVisit() const { return changed || whole || below || !linked.empty(); }
    // Nothing changed here since the last walk: the folder is not listed, what that walk
    // reported of it stands, and the run only passes through to the folders below.
    bool unchanged() const { return !changed && !whole && !unwatched; }
    // Marks the folder for the next run and tells its parents to come down to it.
    void markChanged();
    void markWhole();
    // Its changes can no longer be heard of: it is compared at every run.
    void markUnwatched();
    // The walk is about to list the folder; `watched` is false when it could not be
    // watched. What the last walk reported of it no longer stands.
    void listing(bool watched);
    // After a folder was walked or passed through: what the next run must do there.
    void settle();
};

// Hears of the changes in both trees between runs and keeps the record a run follows.
class WalkJournal {
  public:
    virtual ~WalkJournal() = default;
    // At the start of a run, with both top folders open: the record to follow. A record
    // whose root is marked whole is walked in full.
    virtual FolderRecord* begin(const std::string& source, const std::string& destination,
                                const platform::Folder& src, const platform::FileFacts& sourceFacts,
                                const platform::Folder& dst,
                                const platform::FileFacts& destinationFacts) = 0;
    // Before the walk lists a folder on both sides, so that no change after the listing is
    // missed. False when the folder cannot be watched: it is then compared at every run.
    virtual bool watch(FolderRecord& record, const platform::Folder& src,
                       const platform::Folder& dst) = 0;
    // The folder left the record (it is gone, or will be walked anew): stop watching it.
    virtual void forget(FolderRecord& record) = 0;
    // The run is over; `completed` is false when it could not walk from the top folders.
    virtual void end(bool completed) = 0;
};

namespace detail {

// The subfolders of a listed folder's record as the walk enters them anew: those entered
// are kept, in the order entered, and the rest are gone. Without a record it keeps nothing.
class RecordedSubfolders {
  public:
    RecordedSubfolders(FolderRecord* record, WalkJournal* journal);
    // The record of the subfolder `name`: the last walk's, or a new one.
    std::unique_ptr<FolderRecord> take(std::string_view name);
    // The walk entered it (true) or could not (false).
    void done(std::unique_ptr<FolderRecord> child, bool entered);
    // The walk is through the folder; the subfolders not entered leave the record.
    void finish();

  private:
    FolderRecord* record_;
    WalkJournal* journal_;
    std::unordered_map<std::string_view, std::unique_ptr<FolderRecord>*> known_;
    std::vector<std::unique_ptr<FolderRecord>> entered_;
};

// The folder and everything below it left the record.
void ForgetTree(WalkJournal& journal, FolderRecord& record);

} // namespace detail
} // namespace FileSync
