/*
 * Runs the pellmora-sync program as a child process and checks its exit code, its two output
 * streams and the folders it leaves behind. Each test builds a tree with TestTree. RunProgram runs
 * the program to its end; Program starts it in the background, where a test can find it through
 * /proc, signal it, and collect its outcome with Finish. A global environment points
 * XDG_STATE_HOME at a temporary folder for the whole test program. Tests that need root, setpriv,
 * a loop device or the right to hide /proc skip themselves when these are lacking.
 */
#include "CommandLineTable.h"
#include "Environment.h"
#include "LoopVolume.h"
#include "RunProgram.h"
#include "SyncCommandLineRows.h"
#include "TestTree.h"
#include "platform/FileSystem.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::Program;
using Outcome = testsupport::ProgramOutcome;

// Runs pellmora-sync with the given arguments and collects both output streams.
Outcome runSync(const std::vector<std::string>& args) {
    // Waits for the program to end; the outcome holds exitCode, out and err.
    return testsupport::RunProgram(PELLMORA_SYNC, args);
}

// What the program remembers between runs (the disks it backed up onto) goes to a state
// folder of this test program's own, not the user's.
class StateFolder : public ::testing::Environment {
    // Declared before state_, so the folder exists when state_ reads its path. Members are
    // destroyed in reverse order, so the variable is restored before the folder is removed.
    testsupport::TempFolder folder_;
    testsupport::ScopedEnv state_{"XDG_STATE_HOME", folder_.path()};
};
// googletest takes ownership of the environment; the constant only makes the call run before main.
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
    // Each row here reads as: arguments, exit code, standard output, standard error, and whether
    // the destination gets made.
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
    // Row n gets dst<n>, so a row that creates its destination cannot change what the next row
    // finds.
    auto dst = [&](int n) { return t.path("dst" + std::to_string(n)); };
    testsupport::CheckCommandLineTable(
        rows,
        [&](int n) {
            // The placeholders in each row's arguments and expected text are replaced by these
            // values before the run and the comparison.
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
            // The destination must exist exactly when the row says so. When it does, sub/b proves
            // the subfolders were copied with their content.
            EXPECT_EQ(fs::exists(dst(n)), row.makesDestination) << shown;
            if (row.makesDestination) {
                EXPECT_EQ(TestTree::read(dst(n) + "/sub/b"), "678") << shown;
            }
        });
    // No row may change the source.
    EXPECT_EQ(TestTree::names(t.path("src")), (std::vector<std::string>{"a", "sub"}));
}

TEST(CommandLine, SummaryOnStandardOutputAndEveryItemNotCopiedOnStandardError) {
    TestTree t;
    t.file("src/a", "12345");
    t.file("src/b", "678");
    t.file("src/-dash/c", "c");
    // "--" ends the options; the folder named -dash inside the tree is copied like any other.
    Outcome first = runSync({"--", t.path("src"), t.path("dst")});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    // Three files of 5 + 3 + 1 bytes give "3 files (9 bytes)".
    EXPECT_EQ(first.out, "Copied 3 files (9 bytes).\n");
    EXPECT_EQ(first.err, "");

    // A file where the backup needs a folder: that subtree cannot be copied.
    t.file("src/blocked/inside", "i");
    // The file dst/blocked stands where src/blocked needs a folder, so blocked/inside is the one
    // item not copied. Only "new\nline" (1 byte) is copied, and exit code 1 reports the failure.
    t.file("dst/blocked", "a file in the way");
    t.file("src/new\nline", "n");
    Outcome second = runSync({t.path("src"), t.path("dst")});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.out, "Copied 1 file (1 byte); 1 not copied.\n");
    // The destination is named with a trailing slash, since it is the folder that could not be
    // made.
    EXPECT_EQ(second.err, "pellmora-sync: not copied: destination " + t.path("dst/blocked/") +
                              ": exists and is not a folder\n");
    // A name containing a line break is copied under the same name.
    EXPECT_EQ(TestTree::read(t.path("dst/new\nline")), "n");
}

// Waits until process `pid` has a file open for writing in `folder`: it is in the middle
// of a copy there, whether the file has a temporary name or none at all yet.
bool waitForCopyInto(pid_t pid, const std::string& folder) {
    // Each entry of /proc/<pid>/fd is a link to a file the process holds open.
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    // 5000 tries, 1 ms apart: about five seconds before giving up.
    for (int i = 0; i < 5000; ++i) {
        std::error_code ec;
        // With ec, the listing ends quietly if the process has exited, and a link that vanished
        // gives an empty target, which never matches.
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
    // One MiB of 'x'.
    const std::string block(1u << 20, 'x');
    // Whole blocks are written, so the size is rounded up to a multiple of 1 MiB; 512u << 20 gives
    // exactly 512 blocks.
    for (std::uint64_t done = 0; done < size; done += block.size())
        out.write(block.data(), std::streamsize(block.size()));
}

// pellmora-sync backing up `source` into `destination`, its output thrown away.
struct SyncRun : Program {
    // Starts the program at once, in the background; Handle() is its process id and Finish() waits
    // for its outcome.
    SyncRun(const std::string& source, const std::string& destination)
        : Program(PELLMORA_SYNC, {source, destination}, "/dev/null", "/dev/null") {}
};

TEST(CommandLine, KilledRunLeavesNoTruncatedFileAndTheNextRunFinishes) {
    TestTree t;
    // 512 MiB per file, so the copy lasts long enough to be caught in the middle.
    const std::uint64_t size = 512u << 20;
    t.folder("src");
    writeBigFile(t.path("src/big"), size);
    // The source is newer (2000) than the backup (1000), so this run replaces dst/big.
    TestTree::setTime(t.path("src/big"), 2000);
    t.file("dst/big", "previous backup", 1000);
    writeBigFile(t.path("src/new"), size);

    SyncRun run(t.path("src"), t.path("dst"));
    // ASSERT: without a copy in progress, the kill below would test nothing.
    ASSERT_TRUE(waitForCopyInto(run.Handle(), t.path("dst")));
    ::kill(run.Handle(), SIGKILL);
    // Reaps the killed child.
    run.Finish();

    // Whichever file was being copied, neither name holds a partial copy.
    EXPECT_EQ(TestTree::read(t.path("dst/big")), "previous backup");
    // The new file is either absent or complete.
    if (fs::exists(t.path("dst/new"))) {
        EXPECT_EQ(fs::file_size(t.path("dst/new")), size);
    }
    Outcome rerun = runSync({t.path("src"), t.path("dst")});
    EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_EQ(fs::file_size(t.path("dst/big")), size);
    EXPECT_EQ(fs::file_size(t.path("dst/new")), size);
    // The copy carries the source's modification time.
    EXPECT_EQ(TestTree::mtime(t.path("dst/big")), 2000);
    // Replacing "previous backup" on the rerun adds the versions folder next to the two files.
    EXPECT_EQ(TestTree::names(t.path("dst")),
              (std::vector<std::string>{".pellmora-versions", "big", "new"}));
}

TEST(CommandLine, InterruptedRunRemovesItsTemporaryFile) {
    TestTree t;
    t.folder("src");
    writeBigFile(t.path("src/big"), 512u << 20);
    // The destination holds an older file that this run would replace.
    t.file("dst/big", "previous backup", 1000); // replaced through a temporary name
    SyncRun run(t.path("src"), t.path("dst"));
    ASSERT_TRUE(waitForCopyInto(run.Handle(), t.path("dst")));
    ::kill(run.Handle(), SIGTERM);
    // SIGTERM ends the run with exit code 130, unlike SIGKILL.
    EXPECT_EQ(run.Finish().exitCode, 130);
    // No temporary file is left, and no versions folder is made, since the replacement never
    // finished.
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
    // Lets the unprivileged user (uid 65534 below) read the source and write the destination.
    std::system(("chmod -R a+rwX " + t.path()).c_str());
    // A private mount namespace hides /proc from the program alone; setpriv then drops root before
    // it runs.
    const std::string command = "unshare -m --propagation private sh -c 'umount -l /proc && "
                                "setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                std::string(PELLMORA_SYNC) + " " + t.path("src") + " " +
                                t.path("dst") + "' >/dev/null 2>" + t.path("err");
    // std::system returns a wait status, so 0 means that sh and the program both exited 0.
    const int status = std::system(command.c_str());
    // An exit of 1 with "umount" in the error output means the shell could not unmount /proc, so
    // the test skips instead of failing.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1 &&
        TestTree::read(t.path("err")).find("umount") != std::string::npos)
        GTEST_SKIP() << "this machine does not let a test hide /proc";
    EXPECT_EQ(status, 0) << TestTree::read(t.path("err"));
    EXPECT_EQ(TestTree::read(t.path("dst/a")), "a");
    EXPECT_EQ(TestTree::read(t.path("dst/sub/b")), "b");
    // dst/old is replaced because the source copy is newer (1000 against 500).
    EXPECT_EQ(TestTree::read(t.path("dst/old")), "new");
}

} // namespace

namespace {

// pellmora-sync repeating with `args`, its output going to files in `scratch`.
struct Repeat : Program {
    // The output goes to files, so a test can read it while the program still runs.
    Repeat(const std::vector<std::string>& args, const std::string& scratch)
        : Program(PELLMORA_SYNC, args, scratch + "/out", scratch + "/err") {}
};

// Up to 200 tries, 50 ms apart: about ten seconds, returning as soon as the condition holds.
bool waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 200; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Signals the program, then waits for it and returns its exit code.
int stop(Program& program, int signal) {
    ::kill(program.Handle(), signal);
    return program.Finish().exitCode;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search resumes one character after each match, so overlapping matches count: "aa" occurs
    // twice in "aaa".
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
    // ASSERT: until the first run has copied, nothing below means anything.
    ASSERT_TRUE(waitFor([&] { return fs::exists(t.path("dst/a")); }));

    t.file("src/deep/er/b", "b", 1000);
    EXPECT_TRUE(waitFor([&] { return fs::exists(t.path("dst/deep/er/b")); }));

    // The source goes away for a while: those runs fail, and the repeat goes on.
    fs::rename(t.path("src"), t.path("away"));
    // Waits until a run has failed on the missing source.
    EXPECT_TRUE(waitFor([&] {
        return TestTree::read(t.path("scratch/err")).find("cannot read the source folder") !=
               std::string::npos;
    }));
    fs::rename(t.path("away"), t.path("src"));
    t.file("src/c", "c", 1000);
    // The repeat is still going after the failed runs.
    EXPECT_TRUE(waitFor([&] { return fs::exists(t.path("dst/c")); }));

    EXPECT_EQ(stop(child, SIGTERM), 0);
    const std::string out = TestTree::read(t.path("scratch/out"));
    const std::string err = TestTree::read(t.path("scratch/err"));
    // At least the runs that copied a, b and c.
    EXPECT_GE(count(out, "Copied "), 3u) << out;
    // Every summary and every failure carries the time of its run.
    EXPECT_EQ(count(out, "] Copied "), count(out, "\n")) << out;
    EXPECT_NE(out.find("] Copied 1 file (1 byte)."), std::string::npos) << out;
    EXPECT_EQ(out.front(), '[');
    EXPECT_NE(err.find("] pellmora-sync: cannot read the source folder"), std::string::npos) << err;
    // Stopping between runs exits with 0 and reports that it stopped.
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
    // The first run copies the folder's mode.
    EXPECT_EQ(modeOf("dst/folder"), fs::perms(0755));
    // Once more after a first run that changed nothing, so the walk goes by the record.
    ASSERT_TRUE(waitFor(
        [&] { return count(TestTree::read(t.path("scratch/out")), "Copied 0 files") >= 1; }));

    ::chmod(t.path("src/folder").c_str(), 0700);
    ::chmod(t.path("src/folder/file").c_str(), 0600);
    // Both tightened modes must reach the copies; the error output is shown if they do not.
    EXPECT_TRUE(waitFor([&] {
        return modeOf("dst/folder") == fs::perms(0700) &&
               modeOf("dst/folder/file") == fs::perms(0600);
    })) << TestTree::read(t.path("scratch/err"));
    EXPECT_EQ(stop(child, SIGTERM), 0);
    // Only the first run copied the file, so the permission change reached the copy without the
    // file being copied again.
    EXPECT_EQ(count(TestTree::read(t.path("scratch/out")), "Copied 1 file"), 1u);
}

TEST(CommandLine, RepeatStoppedInTheMiddleOfACopyLeavesNothingBehind) {
    TestTree t;
    t.folder("src");
    writeBigFile(t.path("src/big"), 256u << 20);
    t.file("dst/big", "previous backup", 1000);
    t.folder("scratch");
    // The "--every=1h" form; a one-hour period means the first run is the one stopped.
    Repeat child({"--every=1h", t.path("src"), t.path("dst")}, t.path("scratch"));
    ASSERT_TRUE(waitForCopyInto(child.Handle(), t.path("dst")));
    // Stopping in the middle of a copy exits with 130, as a single run does.
    EXPECT_EQ(stop(child, SIGTERM), 130);
    EXPECT_EQ(TestTree::names(t.path("dst")), std::vector<std::string>{"big"});
    EXPECT_EQ(TestTree::read(t.path("dst/big")), "previous backup");
}

// A disk unplugged with its mount point left behind: nothing is written on the disk that
// holds the mount point until the user says the backup moved.
TEST(CommandLine, AnUnpluggedDiskIsNamedAndNothingIsMadeInItsPlace) {
    TestTree t;
    LoopVolume stick(t, "usb");
    // An empty why() means the loop volume is mounted and ready.
    if (!stick.why().empty())
        GTEST_SKIP() << stick.why();
    t.file("src/a", "12345");
    const std::string backup = stick.path() + "/Backup";
    // This first backup onto the stick is remembered in the state folder.
    EXPECT_EQ(runSync({"-q", t.path("src"), backup}).exitCode, 0);

    // The mount point stays behind as an empty folder on the host's disk.
    stick.unmount();
    const Outcome unplugged = runSync({t.path("src"), backup});
    EXPECT_EQ(unplugged.exitCode, 1);
    EXPECT_EQ(unplugged.err, "pellmora-sync: The backup disk of " + backup +
                                 " is not connected. If it moved to another disk on purpose, "
                                 "run with --new-volume once.\n");
    // The failed run must not create the backup folder on the host's disk.
    EXPECT_TRUE(TestTree::names(stick.path()).empty());

    ASSERT_TRUE(stick.mount());
    // With the disk back, the remembered backup works again.
    EXPECT_EQ(runSync({"-q", t.path("src"), backup}).exitCode, 0);
    stick.unmount();
    // --new-volume accepts the folder under the bare mount point as the backup's new place.
    const Outcome moved = runSync({"-q", "--new-volume", t.path("src"), backup});
    EXPECT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_EQ(TestTree::read(backup + "/a"), "12345");
    // Removes what the --new-volume run wrote under the mount point.
    fs::remove_all(backup);
}

// The help fits a terminal of 80 columns, and counts are grouped by thousands.
TEST(CommandLine, HelpFitsEightyColumnsAndCountsAreGrouped) {
    const Outcome help = runSync({"--help"});
    std::istringstream lines(help.out);
    // Less than 80 means at most 79 characters per line.
    for (std::string line; std::getline(lines, line);)
        EXPECT_LT(line.size(), 80u) << line;
    EXPECT_NE(help.out.find("--new-volume"), std::string::npos);

    TestTree t;
    for (int i = 0; i < 1000; ++i)
        t.file("src/f" + std::to_string(i), "");
    const Outcome run = runSync({t.path("src"), t.path("dst")});
    // A thousand empty files: the count is grouped, and zero bytes stays "0 bytes".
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
    // "" is the tree's own root: both folders must be traversable by the unprivileged user.
    for (const char* folder : {"", "src"})
        ::chmod(t.path(folder).c_str(), 0755);
    ::chmod(t.folder("dst").c_str(), 0777);
    const std::string expected =
        "pellmora-sync: not copied: source " + closed + ": Permission denied\n";
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "real run");
        // setpriv runs pellmora-sync as uid and gid 65534, with no extra groups.
        std::vector<std::string> args = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                         PELLMORA_SYNC};
        if (dryRun)
            args.push_back("-n");
        args.insert(args.end(), {"-q", t.path("src"), t.path("dst")});
        const Outcome run = testsupport::RunProgram("/usr/bin/setpriv", args);
        EXPECT_EQ(run.exitCode, 1);
        // The dry run and the real run give the same exit code and the same line.
        EXPECT_EQ(run.err, expected);
    }
}

TEST(CommandLine, ADurationMustBeAWholeNumberOfSecondsMinutesOrHours) {
    TestTree t;
    // Zero, a missing unit, an unknown unit, no number, a negative, a fraction and an overflowing
    // count.
    for (const std::string bad : {"0s", "5", "5d", "m", "-5m", "1.5h", "99999999999h"}) {
        Outcome o = runSync({"--every", bad, t.path("src"), t.path("dst")});
        EXPECT_EQ(o.exitCode, 2) << bad;
        EXPECT_NE(o.err.find("invalid DURATION"), std::string::npos) << bad << o.err;
    }
    // --every with no value at all.
    Outcome missing = runSync({"--every"});
    EXPECT_EQ(missing.exitCode, 2);
    // No rejected command line creates the destination.
    EXPECT_FALSE(fs::exists(t.path("dst")));
}

namespace {

// Every file below `root` by its path, with its content; the versions folder apart.
std::map<std::string, std::string> filesBelow(const std::string& root) {
    std::map<std::string, std::string> out;
    // An absent root gives an empty map.
    if (!fs::exists(root))
        return out;
    // Symbolic links are left out even when they point to regular files.
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && !e.is_symlink())
            out[fs::relative(e.path(), root).string()] = TestTree::read(e.path().string());
    return out;
}

// Each content found for each path in `destination`, under its name or kept as a version.
std::map<std::string, std::set<std::string>> everyCopy(const std::string& destination) {
    std::map<std::string, std::set<std::string>> out;
    for (auto& [path, content] : filesBelow(destination)) {
        if (path.starts_with(".pellmora-versions/")) {
            // 19 is the length of ".pellmora-versions/"; the next '/' ends one more folder level,
            // so ".pellmora-versions/X/d0/f3" becomes "d0/f3".
            const std::string rest = path.substr(path.find('/', 19) + 1);
            out[rest].insert(content);
        } else if (!platform::IsTemporaryName(fs::path(path).filename().string())) {
            out[path].insert(content);
        }
    }
    return out;
}

} // namespace

TEST(Versions, RunsKilledAtRandomPointsLoseNoContentTheDestinationEverHeld) {
    // The seed is shown with any failure, so a failing run can be replayed.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    TestTree t;
    std::vector<std::string> paths;
    // 24 files spread over four folders, d0 to d3.
    for (int i = 0; i < 24; ++i)
        paths.push_back("d" + std::to_string(i % 4) + "/f" + std::to_string(i));
    // Contents of a few MiB, so that a kill lands in the middle of copies as often as
    // between them; each one says which file and which round wrote it.
    std::map<std::string, std::set<std::string>> written;
    auto rewrite = [&](const std::string& path, int round) {
        // 1 to 1.5 MiB (3u << 19 is 1,572,864 bytes).
        const std::size_t size = std::uniform_int_distribution<std::size_t>(1, 3u << 19)(rng);
        std::string content = path + " round " + std::to_string(round) + " ";
        // Pads to the drawn size with a letter taken from the round; a header longer than the size
        // is kept whole.
        content.resize(std::max(size, content.size()), char('a' + round % 26));
        // Each round sets a time 10 seconds later, so every rewrite is newer than the copy.
        t.file("src/" + path, content, 1'700'000'000 + round * 10);
        // Every content ever written under a path; nothing else may ever appear in the
        // destination.
        written[path].insert(content);
    };
    for (const auto& p : paths)
        rewrite(p, 0);
    ASSERT_EQ(runSync({"-q", t.path("src"), t.path("dst")}).exitCode, 0);

    std::map<std::string, std::set<std::string>> held = everyCopy(t.path("dst"));
    int killed = 0;
    for (int round = 1; round <= 12; ++round) {
        // About one file in three is rewritten each round.
        for (const auto& p : paths)
            if (rng() % 3 == 0)
                rewrite(p, round);
        SyncRun run(t.path("src"), t.path("dst"));
        // Rounds 4, 8 and 12 run to their end, so the destination is checked against the source.
        const bool kill = round % 4 != 0;
        if (kill) {
            // A random delay of up to 60 ms before the kill.
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 60000)(rng)));
            ::kill(run.Handle(), SIGKILL);
        }
        const Outcome outcome = run.Finish();
        // Counts only runs that died of the signal; a run that had already exited reports its own
        // code.
        killed += outcome.exitCode == -SIGKILL;
        if (!kill) {
            EXPECT_EQ(outcome.exitCode, 0) << "round " << round;
        }
        const auto now = everyCopy(t.path("dst"));
        // Nothing in the destination was invented.
        for (const auto& [path, contents] : now)
            for (const std::string& content : contents)
                EXPECT_TRUE(written[path].contains(content))
                    << "round " << round << ": " << path << " holds what was never written";
        // Every content held after the last round is still held.
        for (const auto& [path, contents] : held)
            for (const std::string& content : contents)
                EXPECT_TRUE(now.contains(path) && now.at(path).contains(content))
                    << "round " << round << ": a content of " << path << " is lost";
        held = now;
        if (!kill) {
            auto backedUp = filesBelow(t.path("dst"));
            // Drops the versions folder and the program's other entries starting with
            // ".pellmora-".
            std::erase_if(backedUp,
                          [](const auto& e) { return e.first.starts_with(".pellmora-"); });
            EXPECT_EQ(filesBelow(t.path("src")), backedUp) << "round " << round;
        }
    }
    // Most kills land in the middle of a run; one that came after its end proves nothing.
    EXPECT_GT(killed, 3);
}

TEST(Versions, AMassChangeIsNamedOnceARunAndTheTreeComesBackByteForByte) {
    TestTree t;
    std::map<std::string, std::string> original;
    // 1000 files in ten folders.
    for (int i = 0; i < 1000; ++i) {
        const std::string path = "d" + std::to_string(i % 10) + "/f" + std::to_string(i);
        original[path] = "original " + std::to_string(i);
        t.file("Documents/" + path, original[path], 1'700'000'000);
    }
    ASSERT_EQ(runSync({"-q", t.path("Documents"), t.path("dst")}).exitCode, 0);
    // Every file is rewritten with a later time, as damage to the whole tree would do.
    for (const auto& [path, content] : original)
        t.file("Documents/" + path, "scrambled " + content, 1'700'000'100);
    const Outcome damage = runSync({t.path("Documents"), t.path("dst")});
    EXPECT_EQ(damage.exitCode, 0);
    // The run succeeds and names the mass change once, on standard error.
    EXPECT_EQ(damage.err, "Many files changed at once: 1,000 files replaced in Documents. Their "
                          "earlier versions are kept.\n");

    const Outcome listed =
        runSync({"--list-versions", "d3/f3", t.path("Documents"), t.path("dst")});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    // One version of d3/f3: one line, ending with its path.
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 1) << listed.out;
    EXPECT_TRUE(listed.out.ends_with("d3/f3\n")) << listed.out;

    // Restoring the destination itself brings back the whole tree, into a separate folder.
    const Outcome restored = runSync({"--restore", t.path("dst"), "--to", t.path("restored"),
                                      t.path("Documents"), t.path("dst")});
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(restored.out, "Restored 1,000 files.\n");
    EXPECT_EQ(filesBelow(t.path("restored")), original);

    const Outcome inPlace =
        runSync({"--restore", ".", "--in-place", t.path("Documents"), t.path("dst")});
    EXPECT_EQ(inPlace.exitCode, 0) << inPlace.err;
    EXPECT_EQ(filesBelow(t.path("Documents")), original);
}

TEST(Versions, OptionsOfListingAndRestoringAreCheckedBeforeAnythingIsDone) {
    TestTree t;
    t.file("src/a", "a");
    const std::string src = t.path("src"), dst = t.path("dst");
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    for (const Case& c : {
             // Each of these must fail with exit code 2 and the given text.
             Case{{"--keep-versions", "-1", src, dst}, "invalid DAYS \"-1\""},
             Case{{"--keep-versions", "3d", src, dst}, "invalid DAYS \"3d\""},
             Case{{"--at", "2026-12-17 20:05", src, dst}, "--at, --to and --in-place go with"},
             Case{{"--restore", "a", "--at", "yesterday", src, dst}, "invalid TIME \"yesterday\""},
             Case{{"--restore", "a", "--list-versions", "a", src, dst}, "not both"},
             Case{{"--restore", "a", "--every", "5m", src, dst}, "go with a backup run"},
             Case{{"--restore", "../a", src, dst}, "neither below SOURCE"},
             Case{{"--list-versions", "/elsewhere", src, dst}, "neither below SOURCE"},
         }) {
        const Outcome o = runSync(c.args);
        EXPECT_EQ(o.exitCode, 2) << c.args[0] << " " << c.args[1];
        EXPECT_NE(o.err.find(c.error), std::string::npos) << o.err;
    }
    // No rejected command line creates the destination.
    EXPECT_FALSE(fs::exists(dst));
    // A valid restore with no backup yet fails with 1.
    const Outcome none = runSync({"--restore", "a", src, dst});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("not restored"), std::string::npos) << none.err;
}

namespace {

// A file written through a memory map that stays open until the object goes: the kernel
// tells no folder of it, so only a full walk finds it.
class KeptMapped {
  public:
    // The file must already exist, and its size is left unchanged, so the text must not be longer
    // than the file: here both "original" and "MAPPED!!" are 8 bytes.
    KeptMapped(const std::string& path, const std::string& text) : size_(text.size()) {
        fd_ = ::open(path.c_str(), O_RDWR);
        map_ = fd_ < 0 ? MAP_FAILED
                       : ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (map_ != MAP_FAILED)
            std::memcpy(map_, text.data(), size_);
    }
    // Unmaps before closing; both are skipped when their step failed.
    ~KeptMapped() {
        if (map_ != MAP_FAILED)
            ::munmap(map_, size_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Copying is deleted, so the mapping and the descriptor are released exactly once.
    KeptMapped(const KeptMapped&) = delete;
    KeptMapped& operator=(const KeptMapped&) = delete;
    bool written() const { return map_ != MAP_FAILED; }

  private:
    std::size_t size_;
    int fd_ = -1;
    void* map_ = MAP_FAILED;
};

} // namespace

TEST(CommandLine, TheFullWalkIntervalComesFromTheOptionElseFromTheStoredSetting) {
    struct Case {
        std::vector<std::string> options;
        const char* setting; // "config"/"fullWalkMinutes"; none when null
        bool walksEverything;
    };
    // No option and no setting: runs go by the record. Option 0 or setting 0: every run walks
    // everything. The option 60 wins over the setting 0.
    const std::vector<Case> cases = {
        {{}, nullptr, false},
        {{"--full-walk", "0"}, nullptr, true},
        {{}, "0", true},
        {{"--full-walk=60"}, "0", false},
    };
    for (const Case& c : cases) {
        const std::string what = (c.options.empty() ? "" : c.options[0]) + " setting " +
                                 (c.setting ? c.setting : "none");
        TestTree t;
        t.file("src/f", "original");
        t.folder("scratch");
        t.folder("config/pellmora");
        if (c.setting)
            testsupport::WriteFile(t.path("config/pellmora/pellmora.ini"),
                                   std::string("[config]\nfullwalkminutes=") + c.setting + "\n");
        // Points the program at the config folder of this tree.
        testsupport::ScopedEnv config("XDG_CONFIG_HOME", t.path("config"));
        std::vector<std::string> args = c.options;
        for (const std::string& a : {std::string("--every=1s"), t.path("src"), t.path("dst")})
            args.push_back(a);
        Repeat child(args, t.path("scratch"));
        auto runs = [&] { return count(TestTree::read(t.path("scratch/out")), "] Copied "); };
        // Two runs, so the later runs can go by the record of the earlier ones.
        ASSERT_TRUE(waitFor([&] { return runs() >= 2; })) << what;

        KeptMapped mapped(t.path("src/f"), "MAPPED!!");
        ASSERT_TRUE(mapped.written()) << what;
        const std::size_t before = runs();
        // Two more runs after the change, so at least one full run, if any is due, sees it.
        ASSERT_TRUE(waitFor([&] { return runs() >= before + 2; })) << what;
        // Only a full walk finds the change made through the map.
        EXPECT_EQ(TestTree::read(t.path("dst/f")), c.walksEverything ? "MAPPED!!" : "original")
            << what;
        EXPECT_EQ(stop(child, SIGTERM), 0) << what;
    }
}

TEST(CommandLine, AFullWalkIntervalMustBeAWholeNumberOfMinutes) {
    TestTree t;
    // Empty, negative, fractional, with a unit, and too large.
    for (const std::string bad : {"", "-5", "1.5", "5m", "1234567"}) {
        const Outcome o =
            runSync({"--every", "1m", "--full-walk", bad, t.path("src"), t.path("dst")});
        EXPECT_EQ(o.exitCode, 2) << bad;
        // Every bad value gets the same exact message, followed by the hint to try help.
        EXPECT_EQ(o.err, "pellmora-sync: invalid MINUTES \"" + bad +
                             "\": use a whole number of minutes, like 15, or 0 for every run\n" +
                             synccli::kTryHelp)
            << bad;
    }
    // No rejected command line creates the destination.
    EXPECT_FALSE(fs::exists(t.path("dst")));
}
