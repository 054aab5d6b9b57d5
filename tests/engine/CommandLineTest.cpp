#include "CommandLineTable.h"
#include "Environment.h"
#include "LoopVolume.h"
#include "RunProgram.h"
#include "SyncCommandLineRows.h"
#include "TestTree.h"

#include <array>
#include <chrono>
#include <csignal>
#include <functional>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>

namespace {

using testsupport::Program;
using Outcome = testsupport::ProgramOutcome;

// Runs pellmora-sync with the given arguments and collects both output streams.
Outcome runSync(const std::vector<std::string>& args) {
    return testsupport::RunProgram(PELLMORA_SYNC, args);
}

// What the program remembers between runs (the disks it backed up onto) goes to a state
// folder of this test program's own, not the user's.
class StateFolder : public ::testing::Environment {
    testsupport::TempFolder folder_;
    testsupport::ScopedEnv state_{"XDG_STATE_HOME", folder_.path()};
};
[[maybe_unused]] ::testing::Environment* const kStateFolder =
    ::testing::AddGlobalTestEnvironment(new StateFolder);

// Every way of calling the program, and what it answers. <dst> is a folder of its own
// for each row, not there before it.
TEST(CommandLine, ArgumentsAndWhatTheProgramAnswers) {
    TestTree t;
    t.file("src/a", "12345");
    t.file("src/sub/b", "678");
    t.file("afile", "x");
    // Besides the rows of every system: a newline in an operand is shown escaped, and the
    // reasons are the system's own.
    std::vector<synccli::Row> rows = synccli::CommonRows();
    rows.insert(rows.end(),
                {
                    {{"<src>", "<dst>", "c\nd"},
                     2,
                     "",
                     "pellmora-sync: extra operand \"c\\nd\"\n" + synccli::kTryHelp,
                     false},
                    {{"<missing>", "<dst>"},
                     1,
                     "",
                     "pellmora-sync: cannot read the source folder \"<missing>\": No such file or "
                     "directory\n",
                     false},
                    {{"<file>", "<dst>"},
                     1,
                     "",
                     "pellmora-sync: cannot read the source folder \"<file>\": Not a directory\n",
                     false},
                    {{"<src>", "<file>"},
                     1,
                     "",
                     "pellmora-sync: cannot use the destination folder \"<file>\": exists and is "
                     "not a folder\n",
                     false},
                    {{"--dry-run", "-q", "<src>", "<dst>"}, 0, "", "", false},
                });
    auto dst = [&](int n) { return t.path("dst" + std::to_string(n)); };
    testsupport::CheckCommandLineTable(
        rows,
        [&](int n) {
            return testsupport::Tokens{{"<src>", t.path("src")},
                                       {"<dst>", dst(n)},
                                       {"<file>", t.path("afile")},
                                       {"<missing>", t.path("missing")},
                                       {"<sep>", "/"},
                                       {"<a>", "a"},
                                       {"<sub/b>", "sub/b"}};
        },
        [&](const std::vector<std::string>& args) { return runSync(args); },
        [&](const synccli::Row& row, int n, const std::string& shown) {
            EXPECT_EQ(fs::exists(dst(n)), row.makesDestination) << shown;
            if (row.makesDestination) {
                EXPECT_EQ(TestTree::read(dst(n) + "/sub/b"), "678") << shown;
            }
        });
    EXPECT_EQ(TestTree::names(t.path("src")), (std::vector<std::string>{"a", "sub"}));
}

TEST(CommandLine, SummaryOnStandardOutputAndEveryItemNotCopiedOnStandardError) {
    TestTree t;
    t.file("src/a", "12345");
    t.file("src/b", "678");
    t.file("src/-dash/c", "c");
    Outcome first = runSync({"--", t.path("src"), t.path("dst")});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, "Copied 3 files (9 bytes).\n");
    EXPECT_EQ(first.err, "");

    // A file where the backup needs a folder: that subtree cannot be copied.
    t.file("src/blocked/inside", "i");
    t.file("dst/blocked", "a file in the way");
    t.file("src/new\nline", "n");
    Outcome second = runSync({t.path("src"), t.path("dst")});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.out, "Copied 1 file (1 byte); 1 not copied.\n");
    EXPECT_EQ(second.err, "pellmora-sync: not copied: destination " + t.path("dst/blocked/") +
                              ": exists and is not a folder\n");
    EXPECT_EQ(TestTree::read(t.path("dst/new\nline")), "n");
}

// Waits until process `pid` has a file open for writing in `folder`: it is in the middle
// of a copy there, whether the file has a temporary name or none at all yet.
bool waitForCopyInto(pid_t pid, const std::string& folder) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (int i = 0; i < 5000; ++i) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(fds, ec)) {
            std::string target = fs::read_symlink(e.path(), ec).string();
            if (target.starts_with(folder + "/"))
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A file of `size` bytes of data: holes would be skipped by the copy, and the tests need
// a copy that takes a while.
void writeBigFile(const std::string& path, std::uint64_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string block(1u << 20, 'x');
    for (std::uint64_t done = 0; done < size; done += block.size())
        out.write(block.data(), std::streamsize(block.size()));
}

// pellmora-sync backing up `source` into `destination`, its output thrown away.
struct SyncRun : Program {
    SyncRun(const std::string& source, const std::string& destination)
        : Program(PELLMORA_SYNC, {source, destination}, "/dev/null", "/dev/null") {}
};

TEST(CommandLine, KilledRunLeavesNoTruncatedFileAndTheNextRunFinishes) {
    TestTree t;
    const std::uint64_t size = 512u << 20;
    t.folder("src");
    writeBigFile(t.path("src/big"), size);
    TestTree::setTime(t.path("src/big"), 2000);
    t.file("dst/big", "previous backup", 1000);
    writeBigFile(t.path("src/new"), size);

    SyncRun run(t.path("src"), t.path("dst"));
    ASSERT_TRUE(waitForCopyInto(run.Handle(), t.path("dst")));
    ::kill(run.Handle(), SIGKILL);
    run.Finish();

    // Whichever file was being copied, neither name holds a partial copy.
    EXPECT_EQ(TestTree::read(t.path("dst/big")), "previous backup");
    if (fs::exists(t.path("dst/new"))) {
        EXPECT_EQ(fs::file_size(t.path("dst/new")), size);
    }
    Outcome rerun = runSync({t.path("src"), t.path("dst")});
    EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_EQ(fs::file_size(t.path("dst/big")), size);
    EXPECT_EQ(fs::file_size(t.path("dst/new")), size);
    EXPECT_EQ(TestTree::mtime(t.path("dst/big")), 2000);
    EXPECT_EQ(TestTree::names(t.path("dst")), (std::vector<std::string>{"big", "new"}));
}

TEST(CommandLine, InterruptedRunRemovesItsTemporaryFile) {
    TestTree t;
    t.folder("src");
    writeBigFile(t.path("src/big"), 512u << 20);
    t.file("dst/big", "previous backup", 1000); // replaced through a temporary name
    SyncRun run(t.path("src"), t.path("dst"));
    ASSERT_TRUE(waitForCopyInto(run.Handle(), t.path("dst")));
    ::kill(run.Handle(), SIGTERM);
    EXPECT_EQ(run.Finish().exitCode, 130);
    EXPECT_EQ(TestTree::names(t.path("dst")), std::vector<std::string>{"big"});
    EXPECT_EQ(TestTree::read(t.path("dst/big")), "previous backup");
}

TEST(CommandLine, NewFilesAreCopiedWithoutProc) {
    // Some containers have no /proc; an ordinary user there cannot name an unnamed file.
    if (::geteuid() != 0)
        GTEST_SKIP() << "hiding /proc in a mount namespace needs root";
    TestTree t;
    t.file("src/a", "a", 1000);
    t.file("src/sub/b", "b", 1000);
    t.file("dst/old", "replaced", 500);
    t.file("src/old", "new", 1000);
    std::system(("chmod -R a+rwX " + t.path()).c_str());
    const std::string command = "unshare -m --propagation private sh -c 'umount -l /proc && "
                                "setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                std::string(PELLMORA_SYNC) + " " + t.path("src") + " " +
                                t.path("dst") + "' >/dev/null 2>" + t.path("err");
    const int status = std::system(command.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1 &&
        TestTree::read(t.path("err")).find("umount") != std::string::npos)
        GTEST_SKIP() << "this machine does not let a test hide /proc";
    EXPECT_EQ(status, 0) << TestTree::read(t.path("err"));
    EXPECT_EQ(TestTree::read(t.path("dst/a")), "a");
    EXPECT_EQ(TestTree::read(t.path("dst/sub/b")), "b");
    EXPECT_EQ(TestTree::read(t.path("dst/old")), "new");
}

} // namespace

namespace {

// pellmora-sync repeating with `args`, its output going to files in `scratch`.
struct Repeat : Program {
    Repeat(const std::vector<std::string>& args, const std::string& scratch)
        : Program(PELLMORA_SYNC, args, scratch + "/out", scratch + "/err") {}
};

bool waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 200; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

int stop(Program& program, int signal) {
    ::kill(program.Handle(), signal);
    return program.Finish().exitCode;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(CommandLine, RepeatsAtThePeriodPicksUpChangesAndOutlivesAFailedRun) {
    TestTree t;
    t.file("src/a", "a", 1000);
    t.folder("scratch");
    Repeat child({"--every", "1s", t.path("src"), t.path("dst")}, t.path("scratch"));
    ASSERT_TRUE(waitFor([&] { return fs::exists(t.path("dst/a")); }));

    t.file("src/deep/er/b", "b", 1000);
    EXPECT_TRUE(waitFor([&] { return fs::exists(t.path("dst/deep/er/b")); }));

    // The source goes away for a while: those runs fail, and the repeat goes on.
    fs::rename(t.path("src"), t.path("away"));
    EXPECT_TRUE(waitFor([&] {
        return TestTree::read(t.path("scratch/err")).find("cannot read the source folder") !=
               std::string::npos;
    }));
    fs::rename(t.path("away"), t.path("src"));
    t.file("src/c", "c", 1000);
    EXPECT_TRUE(waitFor([&] { return fs::exists(t.path("dst/c")); }));

    EXPECT_EQ(stop(child, SIGTERM), 0);
    const std::string out = TestTree::read(t.path("scratch/out"));
    const std::string err = TestTree::read(t.path("scratch/err"));
    EXPECT_GE(count(out, "Copied "), 3u) << out;
    // Every summary and every failure carries the time of its run.
    EXPECT_EQ(count(out, "] Copied "), count(out, "\n")) << out;
    EXPECT_NE(out.find("] Copied 1 file (1 byte)."), std::string::npos) << out;
    EXPECT_EQ(out.front(), '[');
    EXPECT_NE(err.find("] pellmora-sync: cannot read the source folder"), std::string::npos) << err;
    EXPECT_NE(err.find("pellmora-sync: stopped"), std::string::npos) << err;
    EXPECT_EQ(TestTree::names(t.path("dst")), (std::vector<std::string>{"a", "c", "deep"}));
}

// A permission change alone is heard of by the runs that walk only what changed.
TEST(CommandLine, RepeatsBringPermissionsTightenedAtTheSourceToTheCopies) {
    TestTree t;
    t.file("src/folder/file", "f", 1000);
    ::chmod(t.path("src/folder/file").c_str(), 0644);
    ::chmod(t.path("src/folder").c_str(), 0755);
    t.folder("scratch");
    auto modeOf = [&](const std::string& relative) {
        return fs::status(t.path(relative)).permissions() & fs::perms::all;
    };
    Repeat child({"--every", "1s", t.path("src"), t.path("dst")}, t.path("scratch"));
    ASSERT_TRUE(waitFor([&] { return fs::exists(t.path("dst/folder/file")); }));
    EXPECT_EQ(modeOf("dst/folder"), fs::perms(0755));
    // Once more after a first run that changed nothing, so the walk goes by the record.
    ASSERT_TRUE(waitFor(
        [&] { return count(TestTree::read(t.path("scratch/out")), "Copied 0 files") >= 1; }));

    ::chmod(t.path("src/folder").c_str(), 0700);
    ::chmod(t.path("src/folder/file").c_str(), 0600);
    EXPECT_TRUE(waitFor([&] {
        return modeOf("dst/folder") == fs::perms(0700) &&
               modeOf("dst/folder/file") == fs::perms(0600);
    })) << TestTree::read(t.path("scratch/err"));
    EXPECT_EQ(stop(child, SIGTERM), 0);
    EXPECT_EQ(count(TestTree::read(t.path("scratch/out")), "Copied 1 file"), 1u);
}

TEST(CommandLine, RepeatStoppedInTheMiddleOfACopyLeavesNothingBehind) {
    TestTree t;
    t.folder("src");
    writeBigFile(t.path("src/big"), 256u << 20);
    t.file("dst/big", "previous backup", 1000);
    t.folder("scratch");
    Repeat child({"--every=1h", t.path("src"), t.path("dst")}, t.path("scratch"));
    ASSERT_TRUE(waitForCopyInto(child.Handle(), t.path("dst")));
    EXPECT_EQ(stop(child, SIGTERM), 130);
    EXPECT_EQ(TestTree::names(t.path("dst")), std::vector<std::string>{"big"});
    EXPECT_EQ(TestTree::read(t.path("dst/big")), "previous backup");
}

// A disk unplugged with its mount point left behind: nothing is written on the disk that
// holds the mount point until the user says the backup moved.
TEST(CommandLine, AnUnpluggedDiskIsNamedAndNothingIsMadeInItsPlace) {
    TestTree t;
    LoopVolume stick(t, "usb");
    if (!stick.why().empty())
        GTEST_SKIP() << stick.why();
    t.file("src/a", "12345");
    const std::string backup = stick.path() + "/Backup";
    EXPECT_EQ(runSync({"-q", t.path("src"), backup}).exitCode, 0);

    stick.unmount();
    const Outcome unplugged = runSync({t.path("src"), backup});
    EXPECT_EQ(unplugged.exitCode, 1);
    EXPECT_EQ(unplugged.err, "pellmora-sync: The backup disk of " + backup +
                                 " is not connected. If it moved to another disk on purpose, "
                                 "run with --new-volume once.\n");
    EXPECT_TRUE(TestTree::names(stick.path()).empty());

    ASSERT_TRUE(stick.mount());
    EXPECT_EQ(runSync({"-q", t.path("src"), backup}).exitCode, 0);
    stick.unmount();
    const Outcome moved = runSync({"-q", "--new-volume", t.path("src"), backup});
    EXPECT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_EQ(TestTree::read(backup + "/a"), "12345");
    fs::remove_all(backup);
}

// The help fits a terminal of 80 columns, and counts are grouped by thousands.
TEST(CommandLine, HelpFitsEightyColumnsAndCountsAreGrouped) {
    const Outcome help = runSync({"--help"});
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LT(line.size(), 80u) << line;
    EXPECT_NE(help.out.find("--new-volume"), std::string::npos);

    TestTree t;
    for (int i = 0; i < 1000; ++i)
        t.file("src/f" + std::to_string(i), "");
    const Outcome run = runSync({t.path("src"), t.path("dst")});
    EXPECT_EQ(run.out, "Copied 1,000 files (0 bytes).\n");
}

// A dry run answers as the real run would: a file it cannot read fails both, with the same
// line. Run as an ordinary user, since root reads every file.
TEST(CommandLine, ADryRunFailsAFileItCannotReadAsTheRealRunDoes) {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "running as another user needs root and setpriv";
    TestTree t;
    t.file("src/open", "anyone");
    const std::string closed = t.file("src/closed", "no one");
    ::chmod(closed.c_str(), 0);
    for (const char* folder : {"", "src"})
        ::chmod(t.path(folder).c_str(), 0755);
    ::chmod(t.folder("dst").c_str(), 0777);
    const std::string expected =
        "pellmora-sync: not copied: source " + closed + ": Permission denied\n";
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "real run");
        std::vector<std::string> args = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                         PELLMORA_SYNC};
        if (dryRun)
            args.push_back("-n");
        args.insert(args.end(), {"-q", t.path("src"), t.path("dst")});
        const Outcome run = testsupport::RunProgram("/usr/bin/setpriv", args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, expected);
    }
}

TEST(CommandLine, ADurationMustBeAWholeNumberOfSecondsMinutesOrHours) {
    TestTree t;
    for (const std::string bad : {"0s", "5", "5d", "m", "-5m", "1.5h", "99999999999h"}) {
        Outcome o = runSync({"--every", bad, t.path("src"), t.path("dst")});
        EXPECT_EQ(o.exitCode, 2) << bad;
        EXPECT_NE(o.err.find("invalid DURATION"), std::string::npos) << bad << o.err;
    }
    Outcome missing = runSync({"--every"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_FALSE(fs::exists(t.path("dst")));
}
