#include "TestTree.h"

#include "RecordingChannel.h"
#include "engine/FileSync.h"
#include "engine/Versions.h"
#include "platform/TemporaryName.h"

#include <chrono>
#include <sstream>
#include <thread>

#include <sys/file.h>
#include <sys/xattr.h>

#include <set>

#include <sys/wait.h>

using namespace FileSync;
using namespace platform;

namespace {

// Every file below `root` with its content and whole-second time, for tree comparisons.
std::map<std::string, std::pair<std::string, std::int64_t>> snapshot(const std::string& root) {
    std::map<std::string, std::pair<std::string, std::int64_t>> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        std::string rel = fs::relative(it->path(), root).string();
        if (it->is_symlink())
            out[rel] = {"-> " + fs::read_symlink(it->path()).string(), 0};
        else if (it->is_directory())
            out[rel] = {"<dir>", 0};
        else
            out[rel] = {TestTree::read(it->path().string()), TestTree::mtime(it->path().string())};
    }
    return out;
}

// The backed-up files of a destination, without the versions the runs kept beside them.
std::map<std::string, std::pair<std::string, std::int64_t>> backedUp(const std::string& root) {
    auto out = snapshot(root);
    std::erase_if(out, [](const auto& e) {
        return e.first == kVersionsFolderName || e.first.starts_with(".pellmora-versions/");
    });
    return out;
}

bool hasTemporaryFiles(const std::string& root) {
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (IsTemporaryName(e.path().filename().string()))
            return true;
    return false;
}

std::set<std::string> reportedPaths(const std::vector<NotCopied>& items) {
    std::set<std::string> out;
    for (const auto& i : items)
        out.insert(i.path);
    return out;
}

TEST(SyncFolder, FirstRunCopiesTheWholeTreeAndASecondRunCopiesNothing) {
    TestTree t;
    t.file("src/top.txt", "top", 1'500'000'000);
    t.file("src/a/one", "1", 1'500'000'001);
    t.file("src/a/b/two", std::string(70'000, 'x'), 1'500'000'002);
    t.file("src/.hidden", "h");
    t.folder("src/empty");

    SyncReport first;
    SyncFolder(t.path("src"), t.path("dst"), &first);
    EXPECT_EQ(snapshot(t.path("dst")), snapshot(t.path("src")));
    EXPECT_EQ(first.filesCopied, 4u);
    EXPECT_EQ(first.bytesCopied, 3u + 1 + 70'000 + 1);
    EXPECT_TRUE(first.notCopied.empty());

    SyncReport second;
    SyncFolder(t.path("src/"), t.path("dst/"), &second);
    EXPECT_EQ(second.filesCopied, 0u);
    EXPECT_TRUE(second.notCopied.empty());
    EXPECT_FALSE(hasTemporaryFiles(t.path("dst")));
}

TEST(SyncFolder, CopiesMissingOlderAndResizedFilesOnlyAndDeletesNothing) {
    TestTree t;
    t.file("src/missing", "new");
    t.file("src/older", "fresh", 2000);
    t.file("dst/older", "stale", 1000);
    t.file("src/resized", "12345", 2000);
    t.file("dst/resized", "123", 2000);
    t.file("src/newer", "source", 1000);
    t.file("dst/newer", "edited in the backup", 3000);
    t.file("src/attrs", "same", 2000);
    t.file("dst/attrs", "same", 2000);
    ::chmod(t.path("dst/attrs").c_str(), 0600);
    ::chmod(t.path("src/attrs").c_str(), 0644);
    t.file("dst/only-here", "keep me");
    t.file("dst/sub/only-here-too", "keep me");
    t.file("src/sub/x", "x");
    t.file("src/fresh-folder/y", "y");

    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report);

    EXPECT_EQ(TestTree::read(t.path("dst/missing")), "new");
    EXPECT_EQ(TestTree::read(t.path("dst/older")), "fresh");
    EXPECT_EQ(TestTree::mtime(t.path("dst/older")), 2000);
    EXPECT_EQ(TestTree::read(t.path("dst/resized")), "12345");
    EXPECT_EQ(TestTree::read(t.path("dst/newer")), "edited in the backup");
    // Its permissions are brought to the source's; they alone are no reason to copy it.
    EXPECT_EQ(fs::status(t.path("dst/attrs")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    EXPECT_EQ(fs::status(t.path("dst/attrs")).type(), fs::file_type::regular);
    EXPECT_EQ(TestTree::read(t.path("dst/only-here")), "keep me");
    EXPECT_EQ(TestTree::read(t.path("dst/sub/only-here-too")), "keep me");
    EXPECT_EQ(TestTree::read(t.path("dst/sub/x")), "x");
    EXPECT_EQ(TestTree::read(t.path("dst/fresh-folder/y")), "y");
    EXPECT_EQ(report.filesCopied, 5u);
    EXPECT_TRUE(report.notCopied.empty());
    // The source is never written.
    EXPECT_EQ(TestTree::read(t.path("src/newer")), "source");
    EXPECT_FALSE(fs::exists(t.path("src/only-here")));
}

TEST(SyncFolder, TrailingSeparatorsMakeNoDifference) {
    for (const char* s : {"src", "src/"}) {
        for (const char* d : {"dst", "dst/"}) {
            TestTree t;
            t.file("src/f", "f");
            t.file("src/sub/g", "g");
            t.folder("dst");
            SyncFolder(t.path(s), t.path(d));
            EXPECT_EQ(snapshot(t.path("dst")), snapshot(t.path("src"))) << s << " " << d;
        }
    }
}

TEST(SyncFolder, BadSourceOrDestinationChangesNothing) {
    TestTree t;
    t.file("src/f", "f");
    std::string aFile = t.file("afile", "I am a file");

    struct Case {
        std::string source, destination;
    } cases[] = {
        {t.path("missing"), t.path("dst1")},       // missing source
        {aFile, t.path("dst2")},                   // source is a file
        {"", t.path("dst3")},                      // empty source text
        {t.path("src"), ""},                       // empty destination text
        {t.path("src"), aFile},                    // destination names a file
        {t.path("src"), t.path("no-parent/dst4")}, // parent of the destination missing
    };
    auto before = snapshot(t.path());
    for (const Case& c : cases) {
        SyncReport report;
        SyncFolder(c.source, c.destination, &report);
        EXPECT_EQ(report.notCopied.size(), 1u) << c.source << " -> " << c.destination;
        EXPECT_EQ(snapshot(t.path()), before) << c.source << " -> " << c.destination;
    }
    EXPECT_EQ(TestTree::read(aFile), "I am a file");
}

TEST(SyncFolder, NamesWithAwkwardBytesAreCopiedExactly) {
    TestTree t;
    const std::vector<std::string> names = {"with space",  "quote\"d",
                                            "it's",        "new\nline",
                                            "tab\there",   "\xff\xfe not utf-8",
                                            "back\\slash", std::string(250, 'n'),
                                            "$(echo no)",  "-dash"};
    for (const auto& n : names) {
        t.file("src/" + n, "content of " + n);
        t.file("src/dir " + n.substr(0, 200) + "/inner", "inner");
    }
    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst with space"), &report);
    EXPECT_TRUE(report.notCopied.empty());
    EXPECT_EQ(snapshot(t.path("dst with space")), snapshot(t.path("src")));

    // The same names once more, now as updates of existing copies (temporary file, rename).
    // The copies they replace are kept under the same names in the run's versions folder.
    for (const auto& n : names)
        t.file("src/" + n, "updated " + n, 1'700'000'000);
    report = {};
    SyncFolder(t.path("src"), t.path("dst with space"), &report);
    EXPECT_TRUE(report.notCopied.empty());
    EXPECT_EQ(backedUp(t.path("dst with space")), snapshot(t.path("src")));
    EXPECT_EQ(report.filesReplaced, names.size());
    for (const auto& n : names)
        EXPECT_EQ(TestTree::read(report.versionsFolder + "/" + n), "content of " + n);
}

// The host holds "Report.txt" and "report.txt" apart, so a backup must too.
TEST(SyncFolder, FilesThatDifferOnlyInLetterCaseStaySeparate) {
    TestTree t;
    t.file("src/report.txt", "lower", 2000);
    t.file("dst/Report.txt", "upper, only in the backup", 3000);
    SyncFolder(t.path("src"), t.path("dst"));
    EXPECT_EQ(TestTree::read(t.path("dst/report.txt")), "lower");
    EXPECT_EQ(TestTree::read(t.path("dst/Report.txt")), "upper, only in the backup");
}

// A file system that fails chosen operations, standing in for locked or unreadable files
// (root ignores permission bits, so these cannot be staged for real in CI).
class FailingFileSystem : public FileSystem {
  public:
    std::set<std::string> failCopyOf;
    std::set<std::string> failOpenOf;
    CopyResult copyEntry(const Folder& src, const std::string& name, const FileFacts& facts,
                         const Folder& dst, const CopyInto& into,
                         const CopyProgress& progress) override {
        if (failCopyOf.contains(name)) {
            CopyResult refused;
            refused.error = std::make_error_code(std::errc::permission_denied);
            return refused;
        }
        return FileSystem::copyEntry(src, name, facts, dst, into, progress);
    }
    std::error_code openSubfolder(const Folder& parent, const std::string& name,
                                  Folder& out) override {
        if (failOpenOf.contains(name))
            return std::make_error_code(std::errc::permission_denied);
        return FileSystem::openSubfolder(parent, name, out);
    }
};

TEST(SyncFolder, OneFailingFileDoesNotStopTheRest) {
    TestTree t;
    for (const char* n : {"a", "b", "c", "d", "e"})
        t.file(std::string("src/") + n, n);
    t.file("src/locked-folder/x", "x");
    t.file("src/sub/f", "f");
    t.folder("dst/locked-folder");
    FailingFileSystem faulty;
    faulty.failCopyOf = {"b", "d"};
    faulty.failOpenOf = {"locked-folder"};

    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report, {.fs = &faulty});

    for (const char* n : {"a", "c", "e"})
        EXPECT_EQ(TestTree::read(t.path("dst/") + n), n);
    EXPECT_FALSE(fs::exists(t.path("dst/b")));
    EXPECT_FALSE(fs::exists(t.path("dst/d")));
    EXPECT_EQ(TestTree::read(t.path("dst/sub/f")), "f");
    EXPECT_EQ(reportedPaths(report.notCopied),
              (std::set<std::string>{t.path("src/b"), t.path("src/d"),
                                     t.path("src/locked-folder") + "/"}));
    for (const auto& item : report.notCopied)
        EXPECT_FALSE(item.reason.empty());
    EXPECT_EQ(report.filesCopied, 4u);
    EXPECT_FALSE(hasTemporaryFiles(t.path("dst")));
}

TEST(SyncFolder, OnlyTemporaryFilesProvablyLeftByDeadRunsAreRemoved) {
    TestTree t;
    t.file("src/f", "f");
    t.folder("dst");
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0); // `child` is now a process id nobody uses

    const TemporaryOwner self = CurrentTemporaryOwner();
    TemporaryOwner dead = self;
    dead.process = std::uint64_t(child);
    TemporaryOwner reused = self; // our own number, but another process's start
    reused.start += 1;
    TemporaryOwner live = self; // the test runner's parent, alive for the whole test
    live.process = std::uint64_t(::getppid());
    live.start = 0;
    {
        std::ifstream stat("/proc/" + std::to_string(::getppid()) + "/stat");
        std::string line((std::istreambuf_iterator<char>(stat)), {});
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 22 && fields >> field; ++i)
            if (i == 22)
                live.start = std::stoull(field);
    }
    TemporaryOwner otherMachine = dead;
    otherMachine.machine ^= 1;
    TemporaryOwner otherNamespace = dead; // unprovable by number; its file is not locked
    otherNamespace.process = 1;
    otherNamespace.space ^= 1;

    const std::string abandoned = MakeTemporaryName(dead, 1);
    const std::string abandonedToo = MakeTemporaryName(reused, 2);
    const std::string alive = MakeTemporaryName(live, 3);
    const std::string foreign = MakeTemporaryName(otherMachine, 4);
    const std::string unlockedElsewhere = MakeTemporaryName(otherNamespace, 5);
    const std::string lockedElsewhere = MakeTemporaryName(otherNamespace, 6);
    // Marked as a run marks its temporary files: by an attribute where the volume keeps
    // one, and by the sticky bit, which no copy has; either proves it.
    bool byAttribute = false;
    auto leftover = [&](const std::string& relative) {
        const std::string path = t.file(relative, "half a file");
        byAttribute = !byAttribute;
        if (byAttribute) {
            ASSERT_EQ(::setxattr(path.c_str(), "user.pellmora.temporary", "1", 1, 0), 0);
        }
        ::chmod(path.c_str(), byAttribute ? 0600 : 01600);
    };
    for (const auto& name :
         {abandoned, abandonedToo, alive, foreign, unlockedElsewhere, lockedElsewhere})
        leftover("dst/" + name);
    leftover("dst/sub/" + abandoned);
    // Its writer is as dead, but nothing marks it: a copy of a user's file of that name.
    const std::string unmarked = MakeTemporaryName(dead, 7);
    t.file("dst/" + unmarked, "a copy whose source is gone");
    t.file("src/sub/g", "g");
    // Names that only look like ours are the user's files, on either side.
    t.file("dst/.pellmora-99999-keep.tmp", "the user's own");
    t.file("src/.pellmora-1-1.tmp", "a source file like any other");
    // A file the source holds under one of our names is a copy of the user's, not ours.
    t.file("src/" + abandonedToo, "half a file");

    int lockFd = ::open(t.path("dst/" + lockedElsewhere).c_str(), O_RDONLY);
    ASSERT_GE(lockFd, 0);
    pid_t holder = ::fork(); // holds the lock as a writer in another namespace would
    if (holder == 0) {
        ::flock(lockFd, LOCK_EX);
        ::pause();
        ::_exit(0);
    }
    ::close(lockFd);
    // ...once old enough that its writer would have locked it long ago: files only just
    // made are protected by their age.
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));

    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    EXPECT_FALSE(fs::exists(t.path("dst/" + abandoned)));
    EXPECT_FALSE(fs::exists(t.path("dst/sub/" + abandoned)));
    EXPECT_FALSE(fs::exists(t.path("dst/" + unlockedElsewhere)));
    for (const auto& kept : {alive, foreign, lockedElsewhere})
        EXPECT_TRUE(fs::exists(t.path("dst/" + kept))) << kept;
    EXPECT_EQ(TestTree::read(t.path("dst/.pellmora-99999-keep.tmp")), "the user's own");
    EXPECT_EQ(TestTree::read(t.path("dst/.pellmora-1-1.tmp")), "a source file like any other");
    EXPECT_TRUE(fs::exists(t.path("dst/" + abandonedToo)));
    EXPECT_EQ(TestTree::read(t.path("dst/" + unmarked)), "a copy whose source is gone");
    EXPECT_EQ(TestTree::read(t.path("dst/sub/g")), "g");
    EXPECT_TRUE(report.notCopied.empty());
}

// A dry run reports what the real run then does, file for file, and changes nothing.
TEST(SyncFolder, DryRunReportsWhatARunWouldDoAndWritesNothing) {
    TestTree t;
    t.file("src/new", "12345");
    t.file("src/newer", "newer", 2000);
    t.file("dst/newer", "older", 1000);
    t.file("src/same", "same", 1000);
    t.file("dst/same", "same", 1000);
    t.file("src/sub/deep/f", "f");
    t.file("src/blocked/inside", "i");
    t.file("dst/blocked", "a file where the backup needs a folder");
    t.file("dst/only-here", "kept");

    for (const std::string destination : {"dst", "missing"}) {
        const auto before = fs::exists(t.path(destination)) ? snapshot(t.path(destination))
                                                            : decltype(snapshot("")){};
        auto run = [&](bool dryRun, std::set<std::string>& listed) {
            RunOptions options;
            options.dryRun = dryRun;
            options.copied = [&](const std::string& path, std::uint64_t bytes) {
                listed.insert(path + " " + std::to_string(bytes));
            };
            SyncReport report;
            SyncFolder(t.path("src"), t.path(destination), &report, {.options = options});
            return report;
        };
        std::set<std::string> wouldCopy, didCopy;
        const SyncReport dry = run(true, wouldCopy);
        if (destination == "missing") {
            EXPECT_FALSE(fs::exists(t.path(destination)));
        } else {
            EXPECT_EQ(snapshot(t.path(destination)), before);
        }

        const SyncReport real = run(false, didCopy);
        EXPECT_EQ(wouldCopy, didCopy) << destination;
        EXPECT_EQ(dry.filesCopied, real.filesCopied) << destination;
        EXPECT_EQ(dry.bytesCopied, real.bytesCopied) << destination;
        EXPECT_EQ(reportedPaths(dry.notCopied), reportedPaths(real.notCopied)) << destination;
        EXPECT_EQ(real.filesCopied, destination == "dst" ? 3u : 5u);
        EXPECT_TRUE(wouldCopy.contains(t.path("src/sub/deep/f") + " 1")) << destination;
    }
}

TEST(TemporaryNames, TwoWritersThatLookAlikeNeverShareANameAndOnlyExactNamesAreOurs) {
    TemporaryOwner init; // process 1 of a container
    init.process = 1;
    std::set<std::string> names;
    for (std::uint32_t r = 0; r < 100; ++r)
        names.insert(MakeTemporaryName(init, r));
    EXPECT_EQ(names.size(), 100u);
    for (const auto& n : names) {
        auto parsed = ParseTemporaryName(n);
        ASSERT_TRUE(parsed) << n;
        EXPECT_EQ(parsed->owner.process, 1u);
    }
    const std::string ours = MakeTemporaryName(CurrentTemporaryOwner(), 0xabcdef12);
    EXPECT_TRUE(IsTemporaryName(ours));
    std::string upper = ours;
    upper[upper.size() - 5] = 'A';
    for (const std::string& notOurs :
         {std::string(".pellmora-1-1.tmp"), std::string(".pellmora-99999-keep.tmp"), upper,
          ours + ".tmp", ours.substr(1), std::string(".pellmora--.tmp")})
        EXPECT_FALSE(IsTemporaryName(notOurs)) << notOurs;
}

TEST(SyncFolder, AFileThatChangesDuringItsCopyIsRetriedAndOneThatKeepsChangingIsReported) {
    TestTree t;
    const std::string big(20u << 20, 'a');
    t.file("src/big", big, 2000);
    t.file("dst/big", "old copy", 1000);
    t.file("src/log", "line 1\n", 2000);
    int appends = 0, limit = 1;
    // Pending events come between two chunks of the big file: a writer appends there.
    testsupport::RecordingChannel channel;
    channel.onEvents = [&] {
        if (appends < limit) {
            ++appends;
            std::ofstream(t.path("src/big"), std::ios::app) << "more";
        }
    };
    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report, {.channel = &channel});
    EXPECT_EQ(appends, 1);
    EXPECT_EQ(TestTree::read(t.path("dst/big")), big + "more");
    EXPECT_TRUE(report.notCopied.empty());
    EXPECT_EQ(report.bytesCopied, big.size() + 4 + 7);

    // A file written to all the time: the old copy stays, and the report says why.
    TestTree::setTime(t.path("src/big"), std::time(nullptr) + 100);
    appends = 0;
    limit = 1000;
    SyncReport busy;
    SyncFolder(t.path("src"), t.path("dst"), &busy, {.channel = &channel});
    EXPECT_EQ(TestTree::read(t.path("dst/big")), big + "more");
    ASSERT_EQ(busy.notCopied.size(), 1u);
    EXPECT_EQ(busy.notCopied[0].path, t.path("src/big"));
    EXPECT_NE(busy.notCopied[0].reason.find("kept changing while it was being copied"),
              std::string::npos)
        << busy.notCopied[0].reason;
    EXPECT_EQ(busy.filesCopied, 0u);
    EXPECT_EQ(busy.bytesCopied, 0u);
    EXPECT_FALSE(hasTemporaryFiles(t.path("dst")));

    limit = 0;
    SyncReport next;
    SyncFolder(t.path("src"), t.path("dst"), &next, {.channel = &channel});
    EXPECT_EQ(TestTree::read(t.path("dst/big")), TestTree::read(t.path("src/big")));
    EXPECT_EQ(next.filesCopied, 1u);
}

TEST(SyncFolder, DiskFullLeavesTheOldCopyAndGoesOnWithTheNextFile) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    TestTree t;
    const std::string dst = t.folder("dst");
    if (std::system(("mount -t tmpfs -o size=512k pellmora-test " + dst).c_str()) != 0)
        GTEST_SKIP() << "this machine does not allow mounting a tmpfs";
    struct Unmount {
        std::string at;
        ~Unmount() { std::system(("umount " + at).c_str()); }
    } unmount{dst};

    t.file("dst/big", "old copy", 1000);
    t.file("src/big", std::string(2u << 20, 'b'), 2000);
    t.file("src/small", "fits", 2000);
    SyncReport report;
    SyncFolder(t.path("src"), dst, &report);

    EXPECT_EQ(TestTree::read(t.path("dst/big")), "old copy");
    EXPECT_EQ(TestTree::mtime(t.path("dst/big")), 1000);
    EXPECT_EQ(TestTree::read(t.path("dst/small")), "fits");
    ASSERT_EQ(report.notCopied.size(), 1u);
    EXPECT_EQ(report.notCopied[0].path, t.path("src/big"));
    // The side that failed is named.
    EXPECT_EQ(report.notCopied[0].reason,
              "cannot write the destination " + dst + "/big: No space left on device");
    EXPECT_FALSE(hasTemporaryFiles(dst));
}

TEST(SyncFolder, DestinationInsideTheSourceIsNotCopiedIntoItself) {
    for (const char* inner : {"backup", "a/b/backup"}) {
        TestTree t;
        t.file("src/f", "f");
        t.file("src/a/g", "g");
        t.file("src/a/b/h", "h");
        const std::string dst = t.path("src/") + inner;
        for (int run = 0; run < 3; ++run) {
            SyncReport report;
            SyncFolder(t.path("src"), dst, &report);
            EXPECT_TRUE(report.notCopied.empty());
        }
        EXPECT_EQ(TestTree::read(dst + "/f"), "f") << inner;
        EXPECT_EQ(TestTree::read(dst + "/a/b/h"), "h") << inner;
        EXPECT_FALSE(fs::exists(dst + "/" + inner)) << inner;
        // Nothing below the copy holds another copy of it.
        for (const auto& e : fs::recursive_directory_iterator(dst))
            EXPECT_EQ(e.path().filename().string() == "backup", false) << e.path();
    }
}

TEST(SyncFolder, LinksAreCopiedAsLinksAndNeverFollowed) {
    TestTree t;
    t.file("src/real", "real", 2000);
    fs::create_symlink("real", t.path("src/to-file"));
    fs::create_symlink("..", t.path("src/loop")); // would recurse for ever
    fs::create_symlink("/nonexistent/x", t.path("src/dangling"));
    t.file("src/a/x", "x");
    fs::create_directory_symlink("/", t.path("src/a/to-root"));
    for (int run = 0; run < 2; ++run) {
        SyncReport report;
        SyncFolder(t.path("src"), t.path("dst"), &report);
        EXPECT_TRUE(report.notCopied.empty());
        EXPECT_EQ(report.filesCopied, run == 0 ? 6u : 0u);
    }
    EXPECT_EQ(fs::read_symlink(t.path("dst/to-file")), "real");
    EXPECT_EQ(fs::read_symlink(t.path("dst/loop")), "..");
    EXPECT_EQ(fs::read_symlink(t.path("dst/dangling")), "/nonexistent/x");
    EXPECT_EQ(fs::read_symlink(t.path("dst/a/to-root")), "/");
    EXPECT_TRUE(fs::is_symlink(t.path("dst/loop")));
}

TEST(SyncFolder, SpecialFilesAreNeverOpened) {
    TestTree t;
    t.file("src/before", "b");
    // Opening a FIFO for reading blocks until a writer comes: a run that opened it would
    // hang here.
    ASSERT_EQ(::mkfifo(t.path("src/fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(t.path("src/sub-fifo").c_str(), 0644), 0);
    t.file("src/later/after", "a");
    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report); // whole-folder copy
    t.file("src/more", "m");
    SyncFolder(t.path("src"), t.path("dst"), &report); // comparison
    EXPECT_TRUE(report.notCopied.empty());
    EXPECT_EQ(TestTree::read(t.path("dst/more")), "m");
    EXPECT_EQ(TestTree::read(t.path("dst/later/after")), "a");
    EXPECT_FALSE(fs::exists(t.path("dst/fifo")));
    EXPECT_EQ(reportedPaths(report.skipped),
              (std::set<std::string>{t.path("src/fifo"), t.path("src/sub-fifo")}));
}

TEST(SyncFolder, PendingEventsRunAfterEveryRowAndEverySubfolder) {
    TestTree t;
    for (const char* n : {"f1", "f2", "f3"})
        t.file(std::string("src/") + n, n);
    t.file("dst/f2", "f2");     // equal: a row all the same
    t.file("dst/only", "only"); // destination-only row
    t.file("src/sub1/g", "g");
    t.file("src/sub2/h", "h");
    t.folder("dst/sub1");
    t.folder("dst/sub2");
    testsupport::RecordingChannel channel;
    SyncFolder(t.path("src"), t.path("dst"), nullptr, {.channel = &channel});
    // 4 rows at the top, one row in each subfolder, and one call after each subfolder.
    EXPECT_EQ(channel.eventPoints, 4 + 1 + 1 + 2);
}

// A handler that runs between two rows may start a whole second run (a timer tick).
TEST(SyncFolder, NestedRunStartedFromPendingEventsFinishesAndTheOuterGoesOn) {
    TestTree t;
    for (int i = 0; i < 20; ++i)
        t.file("src/f" + std::to_string(i), std::to_string(i));
    t.file("src/sub/g", "g");
    t.folder("dst");
    int depth = 0, nested = 0;
    testsupport::RecordingChannel channel;
    channel.onEvents = [&] {
        if (depth == 0 && nested < 3) {
            ++depth;
            ++nested;
            SyncFolder(t.path("src"), t.path("dst"), nullptr, {.channel = &channel});
            --depth;
        }
    };
    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report, {.channel = &channel});
    EXPECT_EQ(nested, 3);
    // Where the nested run's copy got its name first, the outer one kept it as a version.
    EXPECT_EQ(backedUp(t.path("dst")), snapshot(t.path("src")));
    EXPECT_TRUE(report.notCopied.empty());
    EXPECT_FALSE(hasTemporaryFiles(t.path("dst")));
}

// The nested run copies the very file the outer run is writing: the outer one must still
// put a whole copy in place, not fail because the name was taken meanwhile.
TEST(SyncFolder, NestedRunCopyingTheSameNewFileMidway) {
    TestTree t;
    const std::string big(20u << 20, 'q');
    t.file("src/big", big, 2000);
    t.folder("dst");
    bool nestedDone = false;
    testsupport::RecordingChannel channel;
    channel.onEvents = [&] {
        if (!nestedDone) {
            nestedDone = true;
            SyncFolder(t.path("src"), t.path("dst"), nullptr, {.channel = &channel});
        }
    };
    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report, {.channel = &channel});
    ASSERT_TRUE(nestedDone);
    EXPECT_TRUE(report.notCopied.empty());
    EXPECT_EQ(TestTree::read(t.path("dst/big")), big);
    // The nested run's copy, which the outer one replaced, is kept as a version.
    EXPECT_EQ(TestTree::names(t.path("dst")),
              (std::vector<std::string>{".pellmora-versions", "big"}));
    EXPECT_EQ(TestTree::read(report.versionsFolder + "/big"), big);
}

// The run tells its channel how far it has got, a large file chunk by chunk, and ends at
// the next file once the channel asks it to stop.
TEST(SyncFolder, ProgressReachesTheChannelAndAStopEndsTheRunAtTheNextFile) {
    TestTree t;
    const std::string big(20u << 20, 'p');
    t.file("src/a", "aa");
    t.file("src/big", big);
    t.file("src/sub/c", "ccc");
    t.folder("dst");
    testsupport::RecordingChannel channel;
    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report, {.channel = &channel});
    ASSERT_FALSE(channel.progressSeen.empty());
    const platform::RunProgress& last = channel.progressSeen.back();
    EXPECT_EQ(last.filesChecked, 3u);
    EXPECT_EQ(last.filesCopied, 3u);
    EXPECT_EQ(last.bytesCopied, big.size() + 5);
    EXPECT_EQ(last.fileSize, 0u) << "no file in progress after the last one";
    bool sawPartOfBig = false;
    for (std::size_t i = 1; i < channel.progressSeen.size(); ++i) {
        const platform::RunProgress& p = channel.progressSeen[i];
        EXPECT_GE(p.bytesCopied, channel.progressSeen[i - 1].bytesCopied);
        EXPECT_LE(p.fileDone, p.fileSize);
        sawPartOfBig |= p.fileSize == big.size() && p.fileDone > 0 && p.fileDone < big.size();
    }
    EXPECT_TRUE(sawPartOfBig);
    EXPECT_FALSE(report.stopped);

    // Asked during the copy of the big file: that copy is finished, nothing after it (the
    // files listed before it may be copied; the subfolder, walked last, is not).
    TestTree u;
    u.file("src/a", "aa");
    u.file("src/big", big);
    u.file("src/z", "z");
    u.file("src/sub/c", "ccc");
    u.folder("dst");
    testsupport::RecordingChannel stopping;
    stopping.stop = [&] {
        return !stopping.progressSeen.empty() && stopping.progressSeen.back().fileDone > 0;
    };
    SyncReport stopped;
    SyncFolder(u.path("src"), u.path("dst"), &stopped, {.channel = &stopping});
    EXPECT_TRUE(stopped.stopped);
    const std::vector<std::string> copied = TestTree::names(u.path("dst"));
    EXPECT_NE(std::find(copied.begin(), copied.end(), "big"), copied.end());
    EXPECT_EQ(std::find(copied.begin(), copied.end(), "sub"), copied.end());
    EXPECT_EQ(stopped.filesCopied, copied.size());
    EXPECT_EQ(TestTree::read(u.path("dst/big")), big);
    EXPECT_TRUE(stopped.notCopied.empty());
}

TEST(SyncFiles, LooksAtOneLevelOnly) {
    TestTree t;
    t.file("src/f", "f");
    t.file("src/sub/g", "g");
    t.folder("dst");
    SyncReport report;
    EXPECT_TRUE(SyncFiles(t.path("src"), t.path("dst"), &report));
    EXPECT_EQ(TestTree::names(t.path("dst")), std::vector<std::string>{"f"});
    EXPECT_FALSE(SyncFiles(t.path("src"), t.path("missing"), &report));
    EXPECT_FALSE(fs::exists(t.path("missing")));
}

TEST(RemoveTemporaryFiles, ExitDuringACopyLeavesNoTemporaryFileBehind) {
    // A new file is written unnamed; one that replaces an older copy has a temporary name.
    for (bool replacing : {false, true}) {
        TestTree t;
        t.file("src/big", std::string(20u << 20, 'z'), 2000);
        t.folder("dst");
        if (replacing)
            t.file("dst/big", "old copy", 1000);
        pid_t child = ::fork();
        if (child == 0) {
            // What the window's Exit does when it is handled between two chunks.
            testsupport::RecordingChannel channel;
            channel.onEvents = [] {
                RemoveTemporaryFiles();
                std::_Exit(7);
            };
            SyncFolder(t.path("src"), t.path("dst"), nullptr, {.channel = &channel});
            std::_Exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 7); // it was inside the copy
        EXPECT_EQ(TestTree::names(t.path("dst")),
                  replacing ? std::vector<std::string>{"big"} : std::vector<std::string>{});
        if (replacing) {
            EXPECT_EQ(TestTree::read(t.path("dst/big")), "old copy");
        }
    }
}

} // namespace
