// Runs that follow the change journal must do exactly what a full walk does: the same files
// copied, the same items reported, whatever happened to either tree in between.
#include "watch/ChangeJournal.h"
#include "RecordingChannel.h"
#include "TempFolder.h"
#include "engine/FileSync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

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

void setTime(const fs::path& p, std::int64_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void writeFile(const fs::path& p, const std::string& content, bool append = false) {
    std::ofstream(p, append ? std::ios::app : std::ios::trunc) << content;
}

// Counts what a run asks of the file system, to tell which folders it listed.
class CountingFileSystem : public platform::FileSystem {
  public:
    std::error_code listFolder(const platform::Folder& folder,
                               std::vector<platform::Entry>& out) override {
        ++lists;
        return FileSystem::listFolder(folder, out);
    }
    std::error_code stat(const platform::Folder& folder, const std::string& name,
                         platform::FileFacts& out) override {
        ++stats;
        return FileSystem::stat(folder, name, out);
    }
    int lists = 0;
    int stats = 0;
};

// One source and destination pair, synchronised through a journal.
struct Pair {
    testsupport::TempFolder root;
    std::string source = root / "source";
    std::string destination = root / "destination";
    ChangeJournal journal;

    explicit Pair(ChangeJournal::WatcherFactory factory = platform::FolderWatch::Open,
                  ChangeJournal::Clock clock = std::chrono::steady_clock::now)
        : journal(std::chrono::hours(1), std::move(clock), std::move(factory)) {
        fs::create_directories(source);
        fs::create_directories(destination);
    }
    SyncReport tick(platform::FileSystem& fsys = platform::HostFileSystem()) {
        SyncReport r;
        FileSync::SyncChanges(source, destination, &journal, &r, fsys);
        return r;
    }
    // A full walk on the same pair must find nothing left to copy and report the same.
    void expectSameAsFullWalk(const SyncReport& journaled, const std::string& when) {
        SyncReport full;
        FileSync::SyncFolder(source, destination, &full);
        EXPECT_EQ(full.filesCopied, 0u) << when;
        EXPECT_EQ(items(full.notCopied), items(journaled.notCopied)) << when;
        EXPECT_EQ(items(full.skipped), items(journaled.skipped)) << when;
    }
};

// Random operations on both trees, in the ways users and programs change folders.
class Mutator {
  public:
    Mutator(const std::string& source, const std::string& destination, unsigned seed)
        : src_(source), dst_(destination), rng_(seed) {}

    void step() {
        // Most changes happen in the source; some in the destination behind our back.
        const bool onSource = pick(10) < 8;
        const fs::path top = onSource ? src_ : dst_;
        std::vector<fs::path> files, folders{top};
        for (auto it = fs::recursive_directory_iterator(top); it != decltype(it)(); ++it) {
            if (it->is_symlink() || it->is_fifo())
                continue;
            (it->is_directory() ? folders : files).push_back(it->path());
        }
        const fs::path folder = folders[pick(folders.size())];
        const fs::path file = files.empty() ? fs::path() : files[pick(files.size())];
        const std::string name = "n" + std::to_string(pick(40));
        std::error_code ec;
        switch (pick(17)) {
        case 0:
        case 1:
            writeFile(folder / name, std::string(pick(64), 'a' + char(pick(26))));
            setTime(folder / name, kBase + std::int64_t(pick(1000)));
            break;
        case 2: // rewritten, new time
            if (!file.empty()) {
                writeFile(file, std::string(pick(64), 'w'));
                setTime(file, kBase + 1000 + std::int64_t(pick(1000)));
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
                setTime(file, kBase + std::int64_t(pick(3000)) - 1000);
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
        case 10:
            fs::create_directory(folder / ("d" + name), ec);
            break;
        case 11: // a folder removed with all it holds
            if (folder != top)
                fs::remove_all(folder, ec);
            break;
        case 12: // a folder moved elsewhere, unless into itself
            if (folder != top) {
                const fs::path to = folders[pick(folders.size())] / ("m" + name);
                if (to.string().rfind(folder.string() + "/", 0) != 0)
                    fs::rename(folder, to, ec);
            }
            break;
        case 13: // a file replaced by a folder
            if (!file.empty() && fs::remove(file, ec))
                fs::create_directory(file, ec);
            break;
        case 14: // and a folder by a file
            if (folder != top && fs::remove_all(folder, ec) != std::uintmax_t(-1))
                writeFile(folder, "was a folder");
            break;
        case 15: // what a backup leaves out and reports
            if (onSource)
                ::mkfifo((folder / ("p" + name)).c_str(), 0644);
            break;
        case 16:
            if (!file.empty())
                fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add, ec);
            break;
        }
    }

  private:
    static constexpr std::int64_t kBase = 1'600'000'000;
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
    }
    fs::path src_, dst_;
    std::mt19937 rng_;
};

unsigned seedFromEnvironment(unsigned fallback) {
    const char* text = std::getenv("PELLMORA_JOURNAL_SEED");
    return text ? unsigned(std::strtoul(text, nullptr, 10)) : fallback;
}

} // namespace

TEST(ChangeJournal, RandomChangesOnBothTreesGiveTheResultsOfAFullWalk) {
    Pair pair;
    const unsigned seed = seedFromEnvironment(20261217);
    // A few levels of folders to start with, so that changes land at every depth and most
    // of the tree stays unchanged between two runs.
    for (const char* a : {"a", "b", "c"})
        for (const char* b : {"x", "y", "z"})
            for (const char* c : {"1", "2", "3"}) {
                const fs::path folder = fs::path(pair.source) / a / b / c;
                fs::create_directories(folder);
                writeFile(folder / "f", std::string(a) + b + c);
                if (*c == '1')
                    ::mkfifo((folder / "pipe").c_str(), 0644);
            }
    Mutator mutate(pair.source, pair.destination, seed);
    for (int i = 0; i < 60; ++i)
        mutate.step();
    pair.tick();
    EXPECT_EQ(pair.journal.lastFullWalkReason(), "first run");

    int operations = 60;
    CountingFileSystem total;
    for (int batch = 0; batch < 120; ++batch) {
        const int n = 1 + batch % 40;
        for (int i = 0; i < n; ++i)
            mutate.step();
        operations += n;
        CountingFileSystem counting;
        const SyncReport journaled = pair.tick(counting);
        ASSERT_EQ(pair.journal.lastFullWalkReason(), "") << "batch " << batch;
        pair.expectSameAsFullWalk(journaled, "seed " + std::to_string(seed) + ", batch " +
                                                 std::to_string(batch));
        if (HasFailure())
            return;
        total.lists += counting.lists;
    }
    EXPECT_GT(operations, 2000);
    // The journal saved work: a full walk lists each of the ~40 folders on both sides.
    EXPECT_LT(total.lists, 120 * 40);
}

TEST(ChangeJournal, UnchangedFoldersAreNeitherListedNorStated) {
    Pair pair;
    for (const char* f : {"a/1", "a/b/2", "c/3", "c/d/e/4"}) {
        fs::create_directories((fs::path(pair.source) / f).parent_path());
        writeFile(fs::path(pair.source) / f, f);
    }
    pair.tick(); // first run: everything
    pair.tick(); // the folders its own copies changed
    CountingFileSystem counting;
    pair.tick(counting);
    EXPECT_EQ(counting.lists, 0);
    EXPECT_EQ(counting.stats, 0);

    writeFile(fs::path(pair.source) / "c/d/e/5", "new");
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
    writeFile(pair.source + "/a/old", "old");
    settle(pair);
    for (int i = 0; i < 40; ++i)
        writeFile(pair.source + "/a/f" + std::to_string(i), "new");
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
    writeFile(pair.source + "/blind/below/f", "1");
    settle(pair);
    EXPECT_EQ(pair.journal.unwatchedFolders(), 1u);

    // Nothing reports this change; the run finds it all the same.
    writeFile(pair.source + "/blind/g", "2");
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
    writeFile(source / "sub/f", "1");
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
    std::chrono::steady_clock::time_point now{};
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
        writeFile(pair.source + "/f", "f");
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
    writeFile(work / "disk/filler", std::string(200 * 1024, 'x'));
    testsupport::TempFolder source;
    writeFile(source / "big", std::string(100 * 1024, 'b'));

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
        writeFile(fs::path(pair.source) / f, f);
    }
    settle(pair);
    writeFile(pair.source + "/b/new", "new");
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
                              FileSync::RunOptions(), channel);
        EXPECT_EQ(outer.filesCopied + inner.filesCopied, 1u);
    }
    writeFile(pair.source + "/c/later", "later");
    const SyncReport r = pair.tick();
    EXPECT_EQ(pair.journal.lastFullWalkReason(), "");
    EXPECT_EQ(r.filesCopied, 1u);
    pair.expectSameAsFullWalk(r, "after a nested run");
}
