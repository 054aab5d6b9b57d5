#pragma once
// What the change-journal tests share: a source and destination pair synchronised through a
// journal, random changes to both trees, and the check that a run which followed the journal
// did exactly what a full walk does.
#include "TempFolder.h"
#include "engine/FileSync.h"
#include "watch/ChangeJournal.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace journaltest {

// "path | reason" for each item, sorted: reports compare whatever order a run found them in.
std::vector<std::string> Items(const std::vector<FileSync::NotCopied>& list);

void WriteFile(const std::filesystem::path& p, const std::string& content, bool append = false);

// The seed in PELLMORA_JOURNAL_SEED, to replay a failing run; `fallback` otherwise.
unsigned SeedFromEnvironment(unsigned fallback);

// True where the host's watcher cannot follow a folder moved within a watched tree (Wine
// names later changes in it by its old place), so that the next run walks everything.
bool MovedFoldersMakeAFullWalk();
extern const char* const kMovedFolderReason;
// Why a run walks everything after a file was given a second name.
extern const char* const kHardLinkReason;

// Three levels of folders below `top`, one file in each deepest one, so that changes land at
// every depth and most of the tree stays unchanged between two runs. With `pipes`, a fifo
// besides in every third folder: something a backup leaves out and reports.
void PlantTree(const std::filesystem::path& top, const std::vector<std::string>& firstLevel,
               bool pipes = false);

// Counts what a run asks of the file system, to tell which folders it listed.
class CountingFileSystem : public platform::FileSystem {
  public:
    std::error_code listFolder(const platform::Folder& folder,
                               std::vector<platform::Entry>& out) override;
    std::error_code stat(const platform::Folder& folder, const std::string& name,
                         platform::FileFacts& out) override;
    int lists = 0;
    int stats = 0;
};

// Counts like its base, and fails one copy in `every` now and then, before it touches
// anything: nothing follows that the journal could hear of, as when a disk fills up and is
// emptied elsewhere.
class FailingNowAndThen : public CountingFileSystem {
  public:
    FailingNowAndThen(unsigned seed, unsigned every) : rng_(seed), every_(every) {}
    platform::CopyResult copyEntry(const platform::Folder& src, const std::string& name,
                                   const platform::FileFacts& listed, const platform::Folder& dst,
                                   const platform::CopyInto& into,
                                   const platform::CopyProgress& progress) override;
    int failures = 0;

  private:
    std::mt19937 rng_;
    unsigned every_;
};

// One source and destination pair, synchronised through a journal.
struct JournalPair {
    testsupport::TempFolder root;
    std::string source = root / "source";
    std::string destination = root / "destination";
    ChangeJournal journal;

    explicit JournalPair(ChangeJournal::WatcherFactory factory = platform::FolderWatch::Open,
                         ChangeJournal::Clock clock = platform::BootClock::now);
    FileSync::SyncReport tick(platform::FileSystem& fsys);
    FileSync::SyncReport tick();
    // A full walk on the same pair, through `fsys`, must find nothing left to copy and
    // report the same items as the run that followed the journal.
    void expectSameAsFullWalk(const FileSync::SyncReport& journaled, const std::string& when,
                              platform::FileSystem& fsys);
    void expectSameAsFullWalk(const FileSync::SyncReport& journaled, const std::string& when);
    // A run through `fsys`, with in `reason` why it walked everything (empty when it
    // followed the record); when a copy failed, a second run with nothing failing, whose
    // report is returned. Nothing changed in between: only the record of what failed can
    // send that run back to those folders, and it must follow the record.
    FileSync::SyncReport tickAndRetry(FailingNowAndThen& fsys, const std::string& when,
                                      std::string& reason);
};

// Random operations on both trees, in the ways users and programs change folders: most in
// the source, some in the destination behind the journal's back.
class Mutator {
  public:
    enum class Change {
        NewFile,
        Rewrite,
        Append,
        Truncate,
        Touch,
        Rename,
        Move,
        Remove,
        NewFolder,
        RemoveFolder,
        MoveFolder,
        FileToFolder,
        FolderToFile,
        Fifo,        // Linux only
        ExecBit,     // Linux only
        MappedWrite, // Linux only: written through a memory map, which reports no write
        HardLink,    // a file given a second name in another folder of its tree
    };
    struct Options {
        // Each step makes one of these, picked evenly: a change listed twice comes twice as
        // often.
        std::vector<Change> mix;
        // How many names new files and folders take theirs from: the fewer, the more often
        // one lands on another.
        std::size_t names;
        // Changes made instead, one step in `rareOneIn`, as seldom as they happen in a
        // home folder.
        std::vector<Change> rare = {};
        std::size_t rareOneIn = 0;
    };
    // Changes every system allows.
    static Options Portable();
    // And besides those, fifos, execute bits, writes through memory maps, and now and then a
    // hard link.
    static Options Linux();

    Mutator(const std::string& source, const std::string& destination, unsigned seed,
            Options options);
    void step();
    // Where folders were moved to so far, in order.
    const std::vector<std::filesystem::path>& foldersMoved() const { return foldersMoved_; }
    // How many hard links were made so far.
    std::size_t linksMade() const { return linksMade_; }

  private:
    std::size_t pick(std::size_t n);
    std::filesystem::path src_, dst_;
    Options options_;
    std::mt19937 rng_;
    std::filesystem::file_time_type base_;
    std::vector<std::filesystem::path> foldersMoved_;
    std::size_t linksMade_ = 0;
};

} // namespace journaltest
