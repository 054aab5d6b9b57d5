#pragma once

#include "engine/FileSync.h"
#include "platform/BootClock.h"
#include "platform/FolderWatch.h"
#include "watch/FullWalkInterval.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The change journal of repeated backup runs: it watches every folder of both trees and
// gives each run the record of which folders changed since the last one, so a run on a tree
// where little changed lists and compares little. It is only ever a shortcut: whenever it
// cannot be sure what changed, the run walks everything. It shows nothing to the user.
class ChangeJournal final : public FileSync::WalkJournal {
  public:
    // Counts the time between full walks, sleep included.
    using Clock = std::function<platform::BootClock::time_point()>;
    using WatcherFactory = std::function<std::unique_ptr<platform::FolderWatch>()>;

    // `fullWalkEvery`: even with nothing heard of, everything is walked again this often,
    // for the changes no notification reports (a file kept open and written through a
    // memory map, say).
    explicit ChangeJournal(std::chrono::seconds fullWalkEvery = kDefaultFullWalk,
                           Clock clock = platform::BootClock::now,
                           WatcherFactory openWatcher = platform::FolderWatch::Open);
    ~ChangeJournal() override;

    FileSync::FolderRecord* begin(const std::string& source, const std::string& destination,
                                  const platform::Folder& src,
                                  const platform::FileFacts& sourceFacts,
                                  const platform::Folder& dst,
                                  const platform::FileFacts& destinationFacts) override;
    bool watch(FileSync::FolderRecord& record, const platform::Folder& src,
               const platform::Folder& dst) override;
    void forget(FileSync::FolderRecord& record) override;
    void end(bool completed) override;

    // Between runs: waits at most `milliseconds` for changes and takes them in, so the
    // system's queue does not overflow while a long period passes. False, at once, when
    // there is nothing to wait on.
    bool waitForChanges(int milliseconds);

    // The next run walks everything, for `reason`.
    void walkEverythingNextRun(std::string reason) { mustWalkAll_ = std::move(reason); }

    // Why the last run walked everything; empty when it followed the record.
    const std::string& lastFullWalkReason() const { return lastReason_; }
    // Folders of the last run that could not be watched and are compared at every run.
    std::size_t unwatchedFolders() const;
    std::size_t watches() const { return byWatch_.size(); }

  private:
    void takeChanges();
    // Whether the entry `name` below `record`, named as a change names it, is a file with
    // another name somewhere: what is written through that name is not heard of here.
    bool hasOtherNames(const FileSync::FolderRecord& record, const platform::FolderChange& change);
    void apply(const platform::FolderChange& change);
    void reset();
    bool addWatch(FileSync::FolderRecord& record, const platform::Folder& folder,
                  std::int64_t& slot);
    void dropWatch(FileSync::FolderRecord& record, std::int64_t& slot);

    std::chrono::seconds fullWalkEvery_;
    Clock clock_;
    WatcherFactory openWatcher_;
    std::unique_ptr<platform::FolderWatch> watcher_;
    std::unique_ptr<FileSync::FolderRecord> root_;
    std::unordered_map<std::int64_t, FileSync::FolderRecord*> byWatch_;
    std::vector<platform::FolderChange> changes_;
    std::string source_, destination_;
    std::uint64_t sourceDevice_ = 0, sourceInode_ = 0;
    std::uint64_t destinationDevice_ = 0, destinationInode_ = 0;
    std::vector<std::string> mounts_;
    platform::BootClock::time_point lastFullWalk_{};
    // Something was lost that the record cannot show: the next run walks everything.
    std::string mustWalkAll_;
    // The folder hasOtherNames last looked in, while changes are taken in.
    struct LinkCheck {
        const FileSync::FolderRecord* record = nullptr;
        bool source = false;
        platform::Folder folder;
    };
    LinkCheck linkCheck_;
    std::string lastReason_;
    bool inRun_ = false;
};
