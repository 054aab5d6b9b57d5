// The change journal on the host's own notifications, with operations every system allows:
// on Linux the watches are per folder, on Windows one per top folder covers its subtree.
// Runs that follow the journal must do what a full walk does, and must really follow it.
#include "JournalDifferential.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using FileSync::SyncReport;
using namespace journaltest;

namespace {

const std::string kOverflow = "(changes were lost)";

// The host's watcher, noting the names it reports, so a test can wait until a change it
// made has been heard of (Wine, for one, delivers changes a moment after they happen).
class NotingWatch : public platform::FolderWatch {
  public:
    explicit NotingWatch(std::set<std::string>& heard)
        : host_(platform::FolderWatch::Open()), heard_(heard) {}
    bool coversSubtree() const override { return host_->coversSubtree(); }
    std::int64_t add(const platform::Folder& folder, std::string& why) override {
        return host_->add(folder, why);
    }
    void remove(std::int64_t watch) override { host_->remove(watch); }
    void take(std::vector<platform::FolderChange>& out) override {
        const std::size_t from = out.size();
        host_->take(out);
        for (std::size_t i = from; i < out.size(); ++i)
            heard_.insert(out[i].kind == platform::FolderChange::Kind::Overflow
                              ? kOverflow
                              : fs::path(out[i].path).filename().string());
    }
    bool wait(int milliseconds) override { return host_->wait(milliseconds); }

  private:
    std::unique_ptr<platform::FolderWatch> host_;
    std::set<std::string>& heard_;
};

// The names the watcher reported; a base of `Pair`, so it is made before the journal.
struct Heard {
    std::set<std::string> heard;
};

struct Pair : Heard, JournalPair {
    int markers = 0;

    Pair() : JournalPair([this] { return std::make_unique<NotingWatch>(heard); }) {}
    // Makes a file only the destination holds (a backup leaves those alone), and one in the
    // source that goes again at once, and waits until the journal has heard of both, or of
    // changes lost: the changes made before them in each tree have been heard of too. The
    // two trees' notifications come apart, on Windows on a handle each.
    void awaitChanges() {
        const std::string marker = "marker" + std::to_string(++markers);
        WriteFile(fs::path(destination) / marker, "");
        const fs::path passing = fs::path(source) / (marker + "s");
        WriteFile(passing, "");
        fs::remove(passing);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto heardOf = [&] {
            return (heard.count(marker) && heard.count(marker + "s")) || heard.count(kOverflow);
        };
        while (!heardOf() && std::chrono::steady_clock::now() < until)
            journal.waitForChanges(50);
        ASSERT_TRUE(heardOf()) << "no notification of " << marker;
    }
    // A run once every change made before it has been heard of.
    FileSync::SyncReport tickAfterChanges() {
        awaitChanges();
        return tick();
    }
};

} // namespace

TEST(ChangeJournalOnHost, RandomChangesGiveTheResultsOfAFullWalkAndFollowTheRecord) {
    Pair pair;
    const unsigned seed = SeedFromEnvironment(20261217);
    PlantTree(pair.source, {"a", "b", "c", "d"});
    Mutator mutate(pair.source, pair.destination, seed, Mutator::Portable());
    pair.tick();
    EXPECT_EQ(pair.journal.lastFullWalkReason(), "first run");
    EXPECT_EQ(pair.journal.unwatchedFolders(), 0u);

    int operations = 0, failures = 0, journaledLists = 0, fullLists = 0;
    for (int batch = 0; batch < 50; ++batch) {
        const int n = 1 + batch % 8;
        const std::size_t moved = mutate.foldersMoved().size();
        for (int i = 0; i < n; ++i)
            mutate.step();
        operations += n;
        pair.awaitChanges();
        if (testing::Test::HasFatalFailure())
            return;
        const std::string when =
            "seed " + std::to_string(seed) + ", batch " + std::to_string(batch);
        FailingNowAndThen journaled(seed + unsigned(batch), 12);
        CountingFileSystem full;
        std::string reason;
        const SyncReport r = pair.tickAndRetry(journaled, when, reason);
        failures += journaled.failures;
        // The run followed the record: nothing made it walk everything, and every folder
        // was watched, so it heard of the changes rather than walking everything anyway.
        // Where the system cannot follow moved folders, a folder standing at a new name
        // must make the run walk everything; otherwise it may do so for that reason alone
        // (a file renamed, then gone or replaced by a folder before it was heard of, looks
        // the same).
        const bool walkAll = reason == kMovedFolderReason;
        if (MovedFoldersMakeAFullWalk()) {
            const auto& to = mutate.foldersMoved();
            if (std::any_of(to.begin() + std::ptrdiff_t(moved), to.end(),
                            [](const fs::path& p) { return fs::is_directory(p); }))
                ASSERT_TRUE(walkAll) << when;
            else
                ASSERT_TRUE(walkAll || reason.empty()) << reason << ", " << when;
        } else {
            ASSERT_EQ(reason, "") << when;
        }
        ASSERT_EQ(pair.journal.unwatchedFolders(), 0u) << when;
        pair.expectSameAsFullWalk(r, when, full);
        if (HasFailure())
            return;
        if (!walkAll) {
            journaledLists += journaled.lists;
            fullLists += full.lists;
        }
    }
    EXPECT_GT(operations, 200);
    EXPECT_GT(failures, 3);
    // Listing only what changed is the point of it all.
    EXPECT_LT(journaledLists, fullLists / 2) << journaledLists << " against " << fullLists;
}

TEST(ChangeJournalOnHost, ChangesInAFolderMovedWithinTheTreeAreHeardOfAtItsNewPlace) {
    // The system names a moved folder's later changes at its new place (Wine names the old
    // one, or nothing): after the move, a run must still find what changed inside it.
    Pair pair;
    const fs::path src(pair.source);
    fs::create_directories(src / "a" / "b" / "c");
    fs::create_directories(src / "a" / "b" / "d");
    fs::create_directories(src / "z");
    WriteFile(src / "a" / "b" / "c" / "f", "f");
    pair.tick();
    pair.tickAfterChanges(); // the first run's own copies

    fs::rename(src / "a" / "b", src / "z" / "m");
    SyncReport r = pair.tickAfterChanges();
    EXPECT_EQ(pair.journal.lastFullWalkReason(),
              MovedFoldersMakeAFullWalk() ? kMovedFolderReason : "");
    pair.expectSameAsFullWalk(r, "after the move");
    pair.tickAfterChanges(); // the copies of the moved folder

    // Changed inside the moved folder after the run that copied it: a new file, and a
    // folder replaced by a file.
    WriteFile(src / "z" / "m" / "c" / "new", "new");
    fs::remove_all(src / "z" / "m" / "d");
    WriteFile(src / "z" / "m" / "d", "was a folder");
    r = pair.tickAfterChanges();
    EXPECT_EQ(pair.journal.lastFullWalkReason(), "");
    EXPECT_EQ(r.filesCopied, 1u);
    EXPECT_EQ(r.notCopied.size(), 1u); // the file "d" cannot replace the folder
    pair.expectSameAsFullWalk(r, "after changes in the moved folder");
}

TEST(ChangeJournalOnHost, AFolderMadeWhereAMovedOneWasDeletedIsHeardOf) {
    // A moved folder deleted at its new place, and a new folder made at once, which on
    // ext4 takes the freed inode number: Wine then took the new folder for the old one and
    // never reported what changed directly in it.
    Pair pair;
    const fs::path src(pair.source);
    fs::create_directories(src / "a" / "x");
    fs::create_directories(src / "z");
    pair.tick();
    pair.tickAfterChanges(); // the first run's own copies

    fs::rename(src / "a" / "x", src / "z" / "m");
    pair.tickAfterChanges();
    fs::remove(src / "z" / "m");
    fs::create_directory(src / "z" / "n");
    pair.tickAfterChanges();
    pair.tickAfterChanges(); // the copies of the new folder

    WriteFile(src / "z" / "n" / "f", "f");
    const SyncReport r = pair.tickAfterChanges();
    EXPECT_EQ(pair.journal.lastFullWalkReason(), "");
    EXPECT_EQ(r.filesCopied, 1u);
    pair.expectSameAsFullWalk(r, "after a file was made in the new folder");
}

TEST(ChangeJournalOnHost, AFolderWhoseCopyFailedIsComparedAgainWithNoNewChange) {
    // Fails the first copy of `name`, before it touches anything: no change follows that
    // the journal could hear of, as when a disk fills and is emptied elsewhere.
    class FailingOnce : public platform::FileSystem {
      public:
        platform::CopyResult copyEntry(const platform::Folder& src, const std::string& name,
                                       const platform::FileFacts& listed,
                                       const platform::Folder& dst, const platform::CopyInto& into,
                                       const platform::CopyProgress& progress) override {
            if (name == "late" && failures++ == 0) {
                platform::CopyResult r;
                r.error = std::make_error_code(std::errc::no_space_on_device);
                r.step = platform::CopyStep::WriteDestination;
                return r;
            }
            return FileSystem::copyEntry(src, name, listed, dst, into, progress);
        }
        int failures = 0;
    } failing;

    Pair pair;
    fs::create_directories(fs::path(pair.source) / "a" / "b");
    fs::create_directories(fs::path(pair.source) / "c");
    WriteFile(fs::path(pair.source) / "c" / "f", "c");
    pair.tick(failing);
    pair.tick(failing); // the first run's own copies
    pair.awaitChanges();
    pair.tick(failing);

    WriteFile(fs::path(pair.source) / "a" / "b" / "late", "late");
    pair.awaitChanges();
    const SyncReport failed = pair.tick(failing);
    ASSERT_EQ(failed.notCopied.size(), 1u);
    EXPECT_EQ(failing.failures, 1);

    CountingFileSystem counting;
    const SyncReport retried = pair.tick(counting);
    EXPECT_EQ(pair.journal.lastFullWalkReason(), "");
    EXPECT_EQ(retried.filesCopied, 1u);
    EXPECT_TRUE(retried.notCopied.empty());
    EXPECT_EQ(testsupport::ReadFile((fs::path(pair.destination) / "a" / "b" / "late").string()),
              "late");
    // Only the folder that failed was compared, not the tree.
    CountingFileSystem full;
    SyncReport unused;
    FileSync::SyncFolder(pair.source, pair.destination, &unused, {.fs = &full});
    EXPECT_LT(counting.lists, full.lists);
}

TEST(ChangeJournalOnHost, VersionsARunKeepsAreNoChangeForTheNextRunToWalk) {
    Pair pair;
    const fs::path src(pair.source);
    fs::create_directories(src / "a" / "b");
    WriteFile(src / "a" / "b" / "f", "one");
    pair.tick();
    pair.tickAfterChanges(); // the first run's own copies

    WriteFile(src / "a" / "b" / "f", "two, longer");
    const SyncReport replacing = pair.tickAfterChanges();
    ASSERT_EQ(replacing.filesReplaced, 1u);
    // The run's own writes: the copy in a/b, and the version in the versions folder at the
    // destination's root (the folder made there, or on Windows every entry below it).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pair.heard.count("f") && std::chrono::steady_clock::now() < until)
        pair.journal.waitForChanges(50);
    ASSERT_TRUE(pair.heard.count("f"));
    pair.journal.waitForChanges(500);

    // Only a/b is listed again, on both sides, and the versions folder for its expired
    // versions: not the top folders.
    CountingFileSystem counting;
    const SyncReport r = pair.tick(counting);
    EXPECT_EQ(pair.journal.lastFullWalkReason(), "");
    EXPECT_EQ(counting.lists, 3);
    pair.expectSameAsFullWalk(r, "after a run that kept a version");
}

TEST(ChangeJournalOnHost, MoreChangesThanTheSystemKeepsMakeTheNextRunWalkEverything) {
    Pair pair;
    fs::create_directories(fs::path(pair.source) / "a");
    pair.tick();
    pair.tick();
    // Far more than the system keeps between two reads: 64 KiB of names for a watch on
    // Windows, 16,384 events by default on Linux.
#ifdef _WIN32
    const int files = 2000;
#else
    const int files = 20000;
#endif
    const std::string longName(120, 'x');
    for (int i = 0; i < files; ++i)
        WriteFile(fs::path(pair.source) / "a" / (longName + std::to_string(i)), "");
    const SyncReport r = pair.tickAfterChanges();
    EXPECT_EQ(pair.journal.lastFullWalkReason(),
              "changes were lost (the notification queue overflowed)");
    EXPECT_EQ(r.filesCopied, std::uint64_t(files));
    CountingFileSystem full;
    pair.expectSameAsFullWalk(r, "after the overflow", full);
}

TEST(ChangeJournalOnHost, AReplacedTopFolderMakesTheNextRunWalkEverything) {
    for (const bool source : {true, false}) {
        Pair pair;
        WriteFile(fs::path(pair.source) / "f", "f");
        pair.tick();
        pair.tick();
        const std::string top = source ? pair.source : pair.destination;
        fs::rename(top, top + ".old");
        fs::create_directories(top);
        if (source)
            WriteFile(fs::path(pair.source) / "g", "g");
        const SyncReport r = pair.tick();
        EXPECT_EQ(pair.journal.lastFullWalkReason(), "a top folder was replaced") << source;
        EXPECT_EQ(r.filesCopied, 1u) << source;
        CountingFileSystem full;
        pair.expectSameAsFullWalk(r, source ? "source replaced" : "destination replaced", full);
    }
}

TEST(ChangeJournalOnHost, TreesThatCannotBeWatchedAreComparedInFullAtEveryRun) {
    // Every watch refused, as on a network share: nothing is heard of, so nothing may be
    // taken as unchanged.
    class Deaf : public platform::FolderWatch {
      public:
        bool coversSubtree() const override { return host_->coversSubtree(); }
        std::int64_t add(const platform::Folder&, std::string& why) override {
            why = "a network volume does not report changes";
            return -1;
        }
        void remove(std::int64_t) override {}
        void take(std::vector<platform::FolderChange>&) override {}
        bool wait(int) override { return false; }

      private:
        std::unique_ptr<platform::FolderWatch> host_ = platform::FolderWatch::Open();
    };
    testsupport::TempFolder root;
    const std::string source = root / "source", destination = root / "destination";
    fs::create_directories(fs::path(source) / "a" / "b");
    WriteFile(fs::path(source) / "a" / "b" / "f", "f");
    ChangeJournal journal(std::chrono::hours(1), platform::BootClock::now,
                          [] { return std::make_unique<Deaf>(); });
    FileSync::SyncChanges(source, destination, &journal);
    FileSync::SyncChanges(source, destination, &journal);
    EXPECT_EQ(journal.unwatchedFolders(), 3u);

    // Made older behind the journal's back: the copy must be made again.
    const fs::path copy = fs::path(destination) / "a" / "b" / "f";
    fs::last_write_time(copy, fs::last_write_time(copy) - std::chrono::hours(1));
    SyncReport r;
    FileSync::SyncChanges(source, destination, &journal, &r);
    EXPECT_EQ(journal.lastFullWalkReason(), "");
    EXPECT_EQ(r.filesCopied, 1u);
}

TEST(ChangeJournalOnHost, WaitingWithNoWatchLeftStillTakesItsTime) {
    // A repeat waits between runs in slices; with every watch ended (its folder deleted,
    // say) a wait that returned at once would spin for the whole period.
    testsupport::TempFolder root;
    platform::Folder folder;
    ASSERT_FALSE(platform::HostFileSystem().openFolder(root.path(), folder));
    auto watcher = platform::FolderWatch::Open();
    ASSERT_TRUE(watcher);
    std::string why;
    const std::int64_t id = watcher->add(folder, why);
    ASSERT_GE(id, 0) << why;
    watcher->remove(id);
    std::vector<platform::FolderChange> ended; // what the system says of the removal
    watcher->take(ended);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(watcher->wait(100));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}
