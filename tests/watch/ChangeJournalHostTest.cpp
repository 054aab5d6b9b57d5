// The change journal on the host's own notifications, with operations every system allows:
// on Linux the watches are per folder, on Windows one per top folder covers its subtree.
// Runs that follow the journal must do what a full walk does, and must really follow it.
#include "TempFolder.h"
#include "engine/FileSync.h"
#include "watch/ChangeJournal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using FileSync::SyncReport;

namespace {

std::vector<std::string> items(const std::vector<FileSync::NotCopied>& list) {
    std::vector<std::string> out;
    for (const auto& item : list)
        out.push_back(item.path + " | " + item.reason);
    std::sort(out.begin(), out.end());
    return out;
}

void writeFile(const fs::path& p, const std::string& content, bool append = false) {
    std::ofstream(p, std::ios::binary | (append ? std::ios::app : std::ios::trunc)) << content;
}

class CountingFileSystem : public platform::FileSystem {
  public:
    std::error_code listFolder(const platform::Folder& folder,
                               std::vector<platform::Entry>& out) override {
        ++lists;
        return FileSystem::listFolder(folder, out);
    }
    int lists = 0;
};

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

struct Pair {
    testsupport::TempFolder root;
    std::string source = root / "source";
    std::string destination = root / "destination";
    std::set<std::string> heard;
    ChangeJournal journal{std::chrono::hours(1), std::chrono::steady_clock::now,
                          [this] { return std::make_unique<NotingWatch>(heard); }};
    int markers = 0;

    Pair() {
        fs::create_directories(source);
        fs::create_directories(destination);
    }
    SyncReport tick(platform::FileSystem& fsys) {
        SyncReport r;
        FileSync::SyncChanges(source, destination, &journal, &r, fsys);
        return r;
    }
    SyncReport tick() { return tick(platform::HostFileSystem()); }
    // Makes a file only the destination holds (a backup leaves those alone) and waits until
    // the journal has heard of it, or of changes lost: the changes made before it have been
    // heard of too.
    void awaitChanges() {
        const std::string marker = "marker" + std::to_string(++markers);
        writeFile(fs::path(destination) / marker, "");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto heardOf = [&] { return heard.count(marker) || heard.count(kOverflow); };
        while (!heardOf() && std::chrono::steady_clock::now() < until)
            journal.waitForChanges(50);
        ASSERT_TRUE(heardOf()) << "no notification of " << marker;
    }
    // A full walk on the same pair must find nothing left to copy and report the same.
    void expectSameAsFullWalk(const SyncReport& journaled, const std::string& when,
                              CountingFileSystem& counting) {
        SyncReport full;
        FileSync::SyncFolder(source, destination, &full, counting);
        EXPECT_EQ(full.filesCopied, 0u) << when;
        EXPECT_EQ(items(full.notCopied), items(journaled.notCopied)) << when;
        EXPECT_EQ(items(full.skipped), items(journaled.skipped)) << when;
    }
};

// Random changes to both trees, of the kinds every system allows.
class Mutator {
  public:
    Mutator(const std::string& source, const std::string& destination, unsigned seed)
        : src_(source), dst_(destination), rng_(seed) {}

    void step() {
        const bool onSource = pick(10) < 8;
        const fs::path top = onSource ? src_ : dst_;
        std::vector<fs::path> files, folders{top};
        for (auto it = fs::recursive_directory_iterator(top); it != decltype(it)(); ++it) {
            if (it->path().filename().string().rfind("marker", 0) == 0)
                continue;
            (it->is_directory() ? folders : files).push_back(it->path());
        }
        const fs::path folder = folders[pick(folders.size())];
        const fs::path file = files.empty() ? fs::path() : files[pick(files.size())];
        const std::string name = "n" + std::to_string(pick(30));
        std::error_code ec;
        switch (pick(14)) {
        case 0:
        case 1:
            writeFile(folder / name, std::string(pick(64), char('a' + pick(26))));
            fs::last_write_time(folder / name, base_ - std::chrono::hours(pick(100)), ec);
            break;
        case 2: // rewritten, newer
            if (!file.empty()) {
                writeFile(file, std::string(pick(64), 'w'));
                fs::last_write_time(file, base_ + std::chrono::hours(1 + pick(100)), ec);
            }
            break;
        case 3: // appended, time kept: only the size tells
            if (!file.empty()) {
                const auto t = fs::last_write_time(file, ec);
                writeFile(file, "+", true);
                fs::last_write_time(file, t, ec);
            }
            break;
        case 4:
            if (!file.empty())
                fs::resize_file(file, pick(8), ec);
            break;
        case 5: // touched older or newer
            if (!file.empty())
                fs::last_write_time(
                    file, base_ + std::chrono::hours(pick(200)) - std::chrono::hours(100), ec);
            break;
        case 6: // renamed within its folder
            if (!file.empty())
                fs::rename(file, file.parent_path() / name, ec);
            break;
        case 7: // moved to another folder
            if (!file.empty())
                fs::rename(file, folder / name, ec);
            break;
        case 8:
            if (!file.empty())
                fs::remove(file, ec);
            break;
        case 9:
            fs::create_directory(folder / ("d" + name), ec);
            break;
        case 10:
            if (folder != top)
                fs::remove_all(folder, ec);
            break;
        case 11: // a folder moved elsewhere, unless into itself
            if (folder != top) {
                const fs::path to = folders[pick(folders.size())] / ("m" + name);
                const auto [end, _] =
                    std::mismatch(folder.begin(), folder.end(), to.begin(), to.end());
                if (end != folder.end())
                    fs::rename(folder, to, ec);
            }
            break;
        case 12: // a file replaced by a folder
            if (!file.empty() && fs::remove(file, ec))
                fs::create_directory(file, ec);
            break;
        case 13: // and a folder by a file
            if (folder != top && fs::remove_all(folder, ec) != std::uintmax_t(-1))
                writeFile(folder, "was a folder");
            break;
        }
    }

  private:
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
    }
    fs::path src_, dst_;
    std::mt19937 rng_;
    fs::file_time_type base_ = fs::file_time_type::clock::now() - std::chrono::hours(1000);
};

unsigned seedFromEnvironment(unsigned fallback) {
    const char* text = std::getenv("PELLMORA_JOURNAL_SEED");
    return text ? unsigned(std::strtoul(text, nullptr, 10)) : fallback;
}

} // namespace

TEST(ChangeJournalOnHost, RandomChangesGiveTheResultsOfAFullWalkAndFollowTheRecord) {
    Pair pair;
    const unsigned seed = seedFromEnvironment(20261217);
    // Three levels of folders, so that most of the tree stays unchanged between two runs.
    for (const char* a : {"a", "b", "c", "d"})
        for (const char* b : {"x", "y", "z"})
            for (const char* c : {"1", "2", "3"}) {
                const fs::path folder = fs::path(pair.source) / a / b / c;
                fs::create_directories(folder);
                writeFile(folder / "f", std::string(a) + b + c);
            }
    Mutator mutate(pair.source, pair.destination, seed);
    pair.tick();
    EXPECT_EQ(pair.journal.lastFullWalkReason(), "first run");
    EXPECT_EQ(pair.journal.unwatchedFolders(), 0u);

    int operations = 0, journaledLists = 0, fullLists = 0;
    for (int batch = 0; batch < 50; ++batch) {
        const int n = 1 + batch % 8;
        for (int i = 0; i < n; ++i)
            mutate.step();
        operations += n;
        pair.awaitChanges();
        if (testing::Test::HasFatalFailure())
            return;
        CountingFileSystem journaled, full;
        const SyncReport r = pair.tick(journaled);
        const std::string when =
            "seed " + std::to_string(seed) + ", batch " + std::to_string(batch);
        // The run followed the record: nothing made it walk everything, and every folder
        // was watched, so it heard of the changes rather than walking everything anyway.
        ASSERT_EQ(pair.journal.lastFullWalkReason(), "") << when;
        ASSERT_EQ(pair.journal.unwatchedFolders(), 0u) << when;
        pair.expectSameAsFullWalk(r, when, full);
        if (HasFailure())
            return;
        journaledLists += journaled.lists;
        fullLists += full.lists;
    }
    EXPECT_GT(operations, 200);
    // Listing only what changed is the point of it all.
    EXPECT_LT(journaledLists, fullLists / 2) << journaledLists << " against " << fullLists;
}

TEST(ChangeJournalOnHost, AFolderWhoseCopyFailedIsComparedAgainWithNoNewChange) {
    // Fails the first copy of `name`, before it touches anything: no change follows that
    // the journal could hear of, as when a disk fills and is emptied elsewhere.
    class FailingOnce : public platform::FileSystem {
      public:
        platform::CopyResult copyEntry(const platform::Folder& src, const std::string& name,
                                       const platform::FileFacts& listed,
                                       const platform::Folder& dst, platform::CopyTarget target,
                                       const platform::CopyProgress& progress) override {
            if (name == "late" && failures++ == 0) {
                platform::CopyResult r;
                r.error = std::make_error_code(std::errc::no_space_on_device);
                r.step = platform::CopyStep::WriteDestination;
                return r;
            }
            return FileSystem::copyEntry(src, name, listed, dst, target, progress);
        }
        int failures = 0;
    } failing;

    Pair pair;
    fs::create_directories(fs::path(pair.source) / "a" / "b");
    fs::create_directories(fs::path(pair.source) / "c");
    writeFile(fs::path(pair.source) / "c" / "f", "c");
    pair.tick(failing);
    pair.tick(failing); // the first run's own copies
    pair.awaitChanges();
    pair.tick(failing);

    writeFile(fs::path(pair.source) / "a" / "b" / "late", "late");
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
    FileSync::SyncFolder(pair.source, pair.destination, &unused, full);
    EXPECT_LT(counting.lists, full.lists);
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
        writeFile(fs::path(pair.source) / "a" / (longName + std::to_string(i)), "");
    pair.awaitChanges();
    const SyncReport r = pair.tick();
    EXPECT_EQ(pair.journal.lastFullWalkReason(),
              "changes were lost (the notification queue overflowed)");
    EXPECT_EQ(r.filesCopied, std::uint64_t(files));
    CountingFileSystem full;
    pair.expectSameAsFullWalk(r, "after the overflow", full);
}

TEST(ChangeJournalOnHost, AReplacedTopFolderMakesTheNextRunWalkEverything) {
    for (const bool source : {true, false}) {
        Pair pair;
        writeFile(fs::path(pair.source) / "f", "f");
        pair.tick();
        pair.tick();
        const std::string top = source ? pair.source : pair.destination;
        fs::rename(top, top + ".old");
        fs::create_directories(top);
        if (source)
            writeFile(fs::path(pair.source) / "g", "g");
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
    writeFile(fs::path(source) / "a" / "b" / "f", "f");
    ChangeJournal journal(std::chrono::hours(1), std::chrono::steady_clock::now,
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
