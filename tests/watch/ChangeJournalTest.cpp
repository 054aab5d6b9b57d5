// Runs that follow the change journal must do exactly what a full walk does: the same files
// copied, the same items reported, whatever happened to either tree in between.
#include "JournalDifferential.h"
#include "RecordingChannel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using FileSync::SyncReport;
using namespace journaltest;

namespace {

void setTime(const fs::path& p, std::int64_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

using Pair = JournalPair;

} // namespace

TEST(ChangeJournal, RandomChangesOnBothTreesGiveTheResultsOfAFullWalk) {
    Pair pair;
    const unsigned seed = SeedFromEnvironment(20261217);
    PlantTree(pair.source, {"a", "b", "c"}, /*pipes=*/true);
    Mutator mutate(pair.source, pair.destination, seed, Mutator::Linux());
    for (int i = 0; i < 60; ++i)
        mutate.step();
    pair.tick();
    EXPECT_EQ(pair.journal.lastFullWalkReason(), "first run");

    int operations = 60, failures = 0, linkWalks = 0;
    CountingFileSystem total;
    for (int batch = 0; batch < 120; ++batch) {
        const int n = 1 + batch % 40;
        for (int i = 0; i < n; ++i)
            mutate.step();
        operations += n;
        const std::string when =
            "seed " + std::to_string(seed) + ", batch " + std::to_string(batch);
        FailingNowAndThen counting(seed + unsigned(batch), 12);
        std::string reason;
        const SyncReport journaled = pair.tickAndRetry(counting, when, reason);
        failures += counting.failures;
        // A file given a second name, or one that has more than one moved, may share it with
        // a file in a folder the record knows no link in: that run walks everything.
        if (reason == kHardLinkReason)
            ++linkWalks;
        else
            ASSERT_EQ(reason, "") << when;
        pair.expectSameAsFullWalk(journaled, when);
        if (HasFailure())
            return;
        total.lists += counting.lists;
    }
    EXPECT_GT(operations, 2000);
    EXPECT_GT(failures, 10);
    EXPECT_GT(mutate.linksMade(), 5u);
    EXPECT_LT(linkWalks, 60) << "runs that walked everything for a hard link";
    // The journal saved work: a full walk lists each of the ~40 folders on both sides.
    EXPECT_LT(total.lists, 120 * 40);
}

TEST(ChangeJournal, UnchangedFoldersAreNeitherListedNorStated) {
    Pair pair;
    for (const char* f : {"a/1", "a/b/2", "c/3", "c/d/e/4"}) {
        fs::create_directories((fs::path(pair.source) / f).parent_path());
        WriteFile(fs::path(pair.source) / f, f);
    }
    pair.tick(); // first run: everything
    pair.tick(); // the folders its own copies changed
    CountingFileSystem counting;
    pair.tick(counting);
    EXPECT_EQ(counting.lists, 0);
    EXPECT_EQ(counting.stats, 0);

    WriteFile(fs::path(pair.source) / "c/d/e/5", "new");
    CountingFileSystem afterChange;
    const SyncReport r = pair.tick(afterChange);
    EXPECT_EQ(r.filesCopied, 1u);
    EXPECT_EQ(afterChange.lists, 2); // c/d/e on both sides
    EXPECT_EQ(testsupport::ReadFile(pair.destination + "/c/d/e/5"), "new");
}

namespace {

bool isRoot() {
    return ::geteuid() == 0;
}

// A tmpfs of its own at `path`, unmounted when the object goes.
class Tmpfs {
  public:
    Tmpfs(const std::string& path, const char* size) : path_(path) {
        fs::create_directories(path);
        mounted_ =
            ::mount("tmpfs", path.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    ~Tmpfs() {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;
    bool mounted() const { return mounted_; }

  private:
    std::string path_;
    bool mounted_ = false;
};

// The host's watcher, except that it cannot watch folders whose path ends in `refused`, as
// when the system's watches run out.
class RefusingWatch : public platform::FolderWatch {
  public:
    RefusingWatch(std::unique_ptr<platform::FolderWatch> host, std::string refused)
        : host_(std::move(host)), refused_(std::move(refused)) {}
    bool coversSubtree() const override { return host_->coversSubtree(); }
    std::int64_t add(const platform::Folder& folder, std::string& why) override {
        const fs::path where = fs::read_symlink("/proc/self/fd/" + std::to_string(folder.handle()));
        if (where.filename() == refused_) {
            why = "out of change watches";
            return -1;
        }
        return host_->add(folder, why);
    }
    void remove(std::int64_t watch) override { host_->remove(watch); }
    void take(std::vector<platform::FolderChange>& out) override { host_->take(out); }
    bool wait(int milliseconds) override { return host_->wait(milliseconds); }

  private:
    std::unique_ptr<platform::FolderWatch> host_;
    std::string refused_;
};

// Settles the copies of the first run, so the next one starts from a quiet tree.
void settle(Pair& pair) {
    pair.tick();
    pair.tick();
}

} // namespace

TEST(ChangeJournal, WalksEverythingAgainAfterTheQueueOverflowed) {
    if (!isRoot())
        GTEST_SKIP() << "a small notification queue needs root";
    // The system's limit is read when a watcher is made: lowered for this one only.
    auto smallQueue = [] {
        const std::string knob = "/proc/sys/fs/inotify/max_queued_events";
        const std::string before = testsupport::ReadFile(knob);
        testsupport::WriteFile(knob, "16");
        auto watcher = platform::FolderWatch::Open();
        testsupport::WriteFile(knob, before);
        return watcher;
    };
    Pair pair(smallQueue);
    fs::create_directories(pair.source + "/a");
    WriteFile(pair.source + "/a/old", "old");
    settle(pair);
    for (int i = 0; i < 40; ++i)
        WriteFile(pair.source + "/a/f" + std::to_string(i), "new");
    const SyncReport r = pair.tick();
    EXPECT_EQ(pair.journal.lastFullWalkReason(),
              "changes were lost (the notification queue overflowed)");
    EXPECT_EQ(r.filesCopied, 40u);
    pair.expectSameAsFullWalk(r, "after the overflow");
}

TEST(ChangeJournal, AFolderThatCannotBeWatchedIsComparedAtEveryRun) {
    Pair pair(
        [] { return std::make_unique<RefusingWatch>(platform::FolderWatch::Open(), "blind"); });
    fs::create_directories(pair.source + "/blind/below");
    fs::create_directories(pair.source + "/seen");
    WriteFile(pair.source + "/blind/below/f", "1");
    settle(pair);
    EXPECT_EQ(pair.journal.unwatchedFolders(), 1u);

    // Nothing reports this change; the run finds it all the same.
    WriteFile(pair.source + "/blind/g", "2");
    CountingFileSystem counting;
    const SyncReport r = pair.tick(counting);
    EXPECT_EQ(pair.journal.lastFullWalkReason(), "");
    EXPECT_EQ(r.filesCopied, 1u);
    EXPECT_EQ(counting.lists, 2); // blind/ on both sides, nothing else
    pair.expectSameAsFullWalk(r, "unwatched folder");
}

TEST(ChangeJournal, AVolumeThatDoesNotReportChangesIsWalkedAtEveryRun) {
    if (!isRoot() || !fs::exists("/dev/fuse") || !fs::exists("/usr/bin/fusefat") ||
        !fs::exists("/usr/sbin/mkfs.fat"))
        GTEST_SKIP() << "needs root, /dev/fuse, fusefat and mkfs.fat";
    testsupport::TempFolder work;
    const std::string image = work / "fat.img", mount = work / "fat";
    fs::create_directories(mount);
    ASSERT_EQ(std::system(("mkfs.fat -C " + image + " 4096 >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system(("fusefat -o rw+ " + image + " " + mount + " >/dev/null").c_str()), 0);
    struct Unmount {
        std::string at;
        ~Unmount() { std::system(("fusermount -u " + at + " || umount -l " + at).c_str()); }
    } unmount{mount};

    // The destination on the FUSE volume: a FUSE server can change files the kernel never
    // hears of, so every folder there is compared at every run.
    ChangeJournal journal;
    testsupport::TempFolder source;
    fs::create_directories(source / "sub");
    WriteFile(source / "sub/f", "1");
    setTime(source / "sub/f", 1'600'000'000);
    SyncReport first;
    FileSync::SyncChanges(source.path(), mount + "/backup", &journal, &first);
    EXPECT_EQ(first.filesCopied, 1u);
    EXPECT_TRUE(first.notCopied.empty());
    SyncReport second;
    FileSync::SyncChanges(source.path(), mount + "/backup", &journal, &second);
    EXPECT_EQ(journal.lastFullWalkReason(), "");
    EXPECT_EQ(journal.unwatchedFolders(), 2u);

    // Changed on the volume behind the journal's back: the copy is older again.
    setTime(mount + "/backup/sub/f", 1'500'000'000);
    SyncReport third;
    FileSync::SyncChanges(source.path(), mount + "/backup", &journal, &third);
    EXPECT_EQ(third.filesCopied, 1u);
    EXPECT_EQ(fs::last_write_time(mount + "/backup/sub/f"), fs::last_write_time(source / "sub/f"));
}

TEST(ChangeJournal, EverythingIsWalkedAgainWhenTheRecordCannotBeTrusted) {
    struct Case {
        const char* what;
        std::function<void(Pair&)> change;
        const char* reason;
    };
    platform::BootClock::time_point now{};
    const std::vector<Case> cases = {
        {"destination replaced",
         [](Pair& p) {
             fs::rename(p.destination, p.destination + ".old");
             fs::create_directories(p.destination);
         },
         "a top folder was replaced"},
        {"safety interval", [&now](Pair&) { now += std::chrono::minutes(61); },
         "the interval between full walks has passed"},
        {"volume mounted below the source",
         [](Pair& p) {
             if (isRoot())
                 ::mount("tmpfs", (p.source + "/mnt").c_str(), "tmpfs", 0, "size=1m");
         },
         "a volume was mounted or unmounted below a top folder"},
    };
    for (const Case& c : cases) {
        if (std::string(c.what).starts_with("volume") && !isRoot())
            continue;
        Pair pair(platform::FolderWatch::Open, [&now] { return now; });
        fs::create_directories(pair.source + "/mnt");
        WriteFile(pair.source + "/f", "f");
        settle(pair);
        EXPECT_EQ(pair.journal.lastFullWalkReason(), "") << c.what;
        c.change(pair);
        const SyncReport r = pair.tick();
        EXPECT_EQ(pair.journal.lastFullWalkReason(), c.reason) << c.what;
        pair.expectSameAsFullWalk(r, c.what);
        ::umount2((pair.source + "/mnt").c_str(), MNT_DETACH);
    }
}

TEST(ChangeJournal, AFailedCopyIsTriedAgainThoughNothingInItsFolderChanged) {
    if (!isRoot())
        GTEST_SKIP() << "a full disk needs a tmpfs, which needs root";
    testsupport::TempFolder work;
    Tmpfs disk(work / "disk", "256k");
    ASSERT_TRUE(disk.mounted());
    fs::create_directories(work / "disk/backup");
    WriteFile(work / "disk/filler", std::string(200 * 1024, 'x'));
    testsupport::TempFolder source;
    WriteFile(source / "big", std::string(100 * 1024, 'b'));

    ChangeJournal journal;
    SyncReport full;
    FileSync::SyncChanges(source.path(), work / "disk/backup", &journal, &full);
    ASSERT_EQ(full.notCopied.size(), 1u);
    // Room made outside both trees: no change the journal could hear of.
    fs::remove(work / "disk/filler");
    SyncReport retried;
    FileSync::SyncChanges(source.path(), work / "disk/backup", &journal, &retried);
    EXPECT_EQ(journal.lastFullWalkReason(), "");
    EXPECT_EQ(retried.filesCopied, 1u);
    EXPECT_TRUE(retried.notCopied.empty());
}

TEST(ChangeJournal, ARunStartedDuringARunWalksOnItsOwnAndLeavesTheRecordWhole) {
    Pair pair;
    for (const char* f : {"a/1", "b/2", "c/3"}) {
        fs::create_directories((fs::path(pair.source) / f).parent_path());
        WriteFile(fs::path(pair.source) / f, f);
    }
    settle(pair);
    WriteFile(pair.source + "/b/new", "new");
    int nested = 0;
    SyncReport inner;
    {
        testsupport::RecordingChannel channel;
        channel.onEvents = [&] {
            if (nested++ == 0)
                FileSync::SyncChanges(pair.source, pair.destination, &pair.journal, &inner);
        };
        SyncReport outer;
        FileSync::SyncChanges(pair.source, pair.destination, &pair.journal, &outer,
                              {.channel = &channel});
        EXPECT_EQ(outer.filesCopied + inner.filesCopied, 1u);
    }
    WriteFile(pair.source + "/c/later", "later");
    const SyncReport r = pair.tick();
    EXPECT_EQ(pair.journal.lastFullWalkReason(), "");
    EXPECT_EQ(r.filesCopied, 1u);
    pair.expectSameAsFullWalk(r, "after a nested run");
}

namespace {

// Writes `text` at the start of the file through a shared memory map. With `closeFirst`
// the descriptor is closed before the write, and the mapping alone holds the file.
void writeThroughMap(const fs::path& file, const std::string& text, bool closeFirst) {
    const int fd = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0) << file;
    void* map = ::mmap(nullptr, text.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(map, MAP_FAILED) << file;
    if (closeFirst)
        ::close(fd);
    std::memcpy(map, text.data(), text.size());
    ::munmap(map, text.size());
    if (!closeFirst)
        ::close(fd);
}

// A file and its copy, both of an old time, so that any write gives the file a newer one.
void plantOld(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    WriteFile(file, text);
    setTime(file, 1'600'000'000);
}

} // namespace

TEST(ChangeJournal, ChangesNoNotificationNamesInTheirFolderAreCopiedAtTheNextRun) {
    // A change the folder of the file does not hear of directly: made through a memory map
    // (heard only when the mapping goes), or through another name of the file, in another
    // folder of the tree or outside it.
    struct Case {
        const char* what;
        std::function<void(const fs::path&source, const fs::path&outside)> before, change;
        const char* reason = "";
    };
    const std::vector<Case> cases = {
        {"mapped, written, closed", nullptr,
         [](const fs::path& s, const fs::path&) { writeThroughMap(s / "a/f", "MAPPED", false); }},
        {"mapped, closed, then written", nullptr,
         [](const fs::path& s, const fs::path&) { writeThroughMap(s / "a/f", "MAPPED", true); }},
        {"written through a second name in another folder",
         [](const fs::path& s, const fs::path&) { fs::create_hard_link(s / "a/f", s / "b/g"); },
         [](const fs::path& s, const fs::path&) { WriteFile(s / "b/g", "through b/g"); }},
        {"written through a second name outside the tree",
         [](const fs::path& s, const fs::path& o) { fs::create_hard_link(s / "a/f", o / "g"); },
         [](const fs::path&, const fs::path& o) { WriteFile(o / "g", "from outside"); }},
        {"given a second name in another folder, and written through it", nullptr,
         [](const fs::path& s, const fs::path&) {
             fs::create_hard_link(s / "a/f", s / "b/g");
             WriteFile(s / "b/g", "through the new name");
         },
         "a file was given another name (a hard link)"},
    };
    for (const Case& c : cases) {
        Pair pair;
        const fs::path source(pair.source), outside = pair.root / "outside";
        fs::create_directories(outside);
        fs::create_directories(source / "b");
        plantOld(source / "a/f", "original text");
        if (c.before)
            c.before(source, outside);
        settle(pair);
        ASSERT_EQ(pair.journal.lastFullWalkReason(), "") << c.what;

        c.change(source, outside);
        const SyncReport r = pair.tick();
        EXPECT_EQ(pair.journal.lastFullWalkReason(), c.reason) << c.what;
        EXPECT_EQ(testsupport::ReadFile(pair.destination + "/a/f"),
                  testsupport::ReadFile((source / "a/f").string()))
            << c.what;
        pair.expectSameAsFullWalk(r, c.what);
    }
}

TEST(ChangeJournal, FilesWithOneNameCostNothingWhereNothingChanged) {
    // A file with a second name is looked at in its folder at every run; the others are not.
    Pair pair;
    const fs::path source(pair.source);
    fs::create_directories(source / "plain");
    plantOld(source / "linked/f", "f");
    fs::create_hard_link(source / "linked/f", pair.root / "g");
    WriteFile(source / "plain/h", "h");
    settle(pair);
    CountingFileSystem counting;
    pair.tick(counting);
    EXPECT_EQ(counting.lists, 0);
    EXPECT_EQ(counting.stats, 2); // linked/f and its copy
}

namespace {

// The watches of every inotify instance of this process, as the kernel counts them.
std::size_t kernelWatches() {
    std::size_t n = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(fd.path(), ec).string() != "anon_inode:inotify")
            continue;
        std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
        for (std::string line; std::getline(info, line);)
            n += line.starts_with("inotify wd:");
    }
    return n;
}

} // namespace

TEST(ChangeJournal, AFolderMovedOutOfEitherTreeTakesItsWatchAlong) {
    Pair pair;
    const fs::path source(pair.source), destination(pair.destination);
    const fs::path away = pair.root / "away";
    fs::create_directories(source / "kept");
    fs::create_directories(source / "moved/below");
    fs::create_directories(away);
    settle(pair);
    // Two a folder, one on each side: the top folders, kept, moved and moved/below.
    ASSERT_EQ(kernelWatches(), 8u);

    for (int i = 0; i < 20; ++i) {
        const std::string n = std::to_string(i);
        fs::rename(source / "moved", away / ("source" + n));
        fs::rename(destination / "kept", away / ("destination" + n));
        fs::create_directories(source / "moved/below");
        const SyncReport r = pair.tick();
        EXPECT_EQ(pair.journal.lastFullWalkReason(), "") << i;
        pair.expectSameAsFullWalk(r, "move " + n);
    }
    pair.tick(); // the copies of the last run
    EXPECT_EQ(kernelWatches(), 8u);
    EXPECT_EQ(pair.journal.watches(), 8u);
}

namespace {

// Moves this process to a new time namespace whose boot clock, the one that counts the time
// the computer slept, is `slept` ahead of the monotonic clock's; back again when the object
// goes. As if the computer had slept that long.
class Slept {
  public:
    explicit Slept(std::chrono::seconds slept) {
        original_ = ::open("/proc/self/ns/time", O_RDONLY | O_CLOEXEC);
        if (original_ < 0 || ::unshare(CLONE_NEWTIME) != 0) {
            why_ = std::string("no time namespace: ") + std::strerror(errno);
            return;
        }
        std::ofstream offsets("/proc/self/timens_offsets");
        offsets << "boottime " << slept.count() << " 0\n" << std::flush;
        if (!offsets) {
            why_ = "cannot set the time namespace's clocks";
            return;
        }
        const int next = ::open("/proc/self/ns/time_for_children", O_RDONLY | O_CLOEXEC);
        if (next < 0 || ::setns(next, CLONE_NEWTIME) != 0)
            why_ = std::string("cannot enter the time namespace: ") + std::strerror(errno);
        if (next >= 0)
            ::close(next);
    }
    ~Slept() {
        if (original_ >= 0) {
            ::setns(original_, CLONE_NEWTIME);
            ::close(original_);
        }
    }
    Slept(const Slept&) = delete;
    Slept& operator=(const Slept&) = delete;
    const std::string& why() const { return why_; }

  private:
    int original_ = -1;
    std::string why_;
};

} // namespace

TEST(ChangeJournal, TheTimeTheComputerSleptCountsTowardsTheFullWalk) {
    if (!isRoot())
        GTEST_SKIP() << "a time namespace needs root";
    Pair pair; // the journal's own clock
    WriteFile(pair.source + "/f", "f");
    settle(pair);
    ASSERT_EQ(pair.journal.lastFullWalkReason(), "");
    {
        Slept slept(std::chrono::minutes(61));
        if (!slept.why().empty())
            GTEST_SKIP() << slept.why();
        pair.tick();
        EXPECT_EQ(pair.journal.lastFullWalkReason(), "the interval between full walks has passed");
    }
}
