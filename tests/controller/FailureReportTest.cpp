// What the user is told after a run that failed, or could not run at all: the status text,
// the tray icon and its tip, and the run log. The notifications of a hidden window are in the
// behaviour suite.
#include "ControllerTestSupport.h"

#include "TempFolder.h"
#include "controller/RunSummary.h"
#include "engine/BackupDisks.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

#ifndef _WIN32
#include <unistd.h>
#endif

using controller::Control;
using controllertest::ControllerTest;
using controllertest::Joined;
namespace fs = std::filesystem;

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class FailureReport : public ControllerTest {
  protected:
    // One run of the timer with these folders, as the window shows them.
    void runWith(const std::string& source, const std::string& destination) {
        window().SetText(Control::txtSource, source);
        window().SetText(Control::txtDestination, destination);
        controller().Timer1_Timer();
    }
    std::string logPath() const { return controller().Log().Path(); }
    controller::MainController& controller() const {
        return const_cast<FailureReport*>(this)->ControllerTest::controller();
    }
};

struct Kind {
    const char* name;
    // Makes the folders for the run in the test's folder; returns {source, destination}.
    std::function<std::pair<std::string, std::string>(FailureReport&, const std::string& root)>
        folders;
    const char* status;
    // Whether the log lists an item for it.
    bool items;
};

TEST_F(FailureReport, EachFailureKindIsShownInTheStatusTheTrayAndTheLog) {
    const std::string sep(1, platform::kSeparator);
    const Kind kinds[] = {
        {"source missing",
         [&](FailureReport&, const std::string& r) {
             return std::pair(r + sep + "gone", r + sep + "dst");
         },
         "Source folder not found.", true},
        {"source is a file",
         [&](FailureReport&, const std::string& r) {
             testsupport::WriteFile(r + sep + "file", "x");
             return std::pair(r + sep + "file", r + sep + "dst");
         },
         "Source folder cannot be read.", true},
        {"destination's disk not there",
         [&](FailureReport&, const std::string& r) {
             return std::pair(makeSource("src"), r + sep + "unplugged" + sep + "backup");
         },
         "Destination folder not found.", true},
        {"destination is a file",
         [&](FailureReport&, const std::string& r) {
             testsupport::WriteFile(r + sep + "file", "x");
             return std::pair(makeSource("src"), r + sep + "file");
         },
         "Destination folder cannot be used.", true},
        {"same folder",
         [&](FailureReport&, const std::string&) {
             const std::string both = makeSource("src");
             return std::pair(both, both);
         },
         "Source and destination are the same folder.", false},
        {"source inside the destination",
         [&](FailureReport&, const std::string& r) {
             const std::string docs = r + sep + "dst" + sep + "docs";
             testsupport::WriteFile(docs + sep + "top.txt", "top");
             return std::pair(docs, r + sep + "dst");
         },
         "Source folder is inside the destination folder: nothing was copied.", true},
        {"an item not copied",
         [&](FailureReport&, const std::string& r) {
             // A folder in the destination where the source has a file of that name.
             fs::create_directories(r + sep + "dst" + sep + "top.txt");
             return std::pair(makeSource("src"), r + sep + "dst");
         },
         "1 item not copied.", true},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string root = folder(std::string("kinds") + sep + kind.name);
        const auto [source, destination] = kind.folders(*this, root);
        const std::size_t linesBefore = testsupport::ReadLines(logPath()).size();

        runWith(source, destination);

        EXPECT_EQ(window().status, kind.status);
        EXPECT_FALSE(window().notCopied.empty()) << "the list to open from the status panel";
        EXPECT_TRUE(window().trayFailed);
        EXPECT_TRUE(Has(window().trayTip, "\nLast backup ")) << window().trayTip;
        EXPECT_TRUE(Has(window().trayTip, ": failed")) << window().trayTip;
        EXPECT_EQ(window().trayTip.rfind(controller::MainController::TrayTip(), 0), 0u);

        const std::vector<std::string> lines = testsupport::ReadLines(logPath());
        ASSERT_GT(lines.size(), linesBefore);
        const std::string& runLine = lines[linesBefore];
        EXPECT_TRUE(Has(runLine, " failed: ")) << runLine;
        if (!Has(kind.status, "not copied.")) {
            EXPECT_TRUE(Has(runLine, std::string("(") + kind.status + ")")) << runLine;
        }
        EXPECT_EQ(lines.size() > linesBefore + 1 && Has(lines[linesBefore + 1], "   not copied: "),
                  kind.items)
            << Joined(lines);
    }

    // A destination inside the source is left out on purpose and the rest backed up: the
    // user hears of it, but the run did its job, as pellmora-sync's exit status says too.
    const std::string inner = makeSource("holds-backup");
    runWith(inner, inner + sep + "backup");
    EXPECT_EQ(window().status,
              "Complete. Destination folder is inside the source folder and was left out.");
    EXPECT_FALSE(window().trayFailed);
    EXPECT_TRUE(window().notCopied.empty());

    // A good run afterwards: all is well again, and the log says when it finished.
    const std::string good = folder("good-dst");
    runWith(makeSource("good-src"), good);
    EXPECT_EQ(window().status, "Complete.");
    EXPECT_TRUE(window().notCopied.empty());
    EXPECT_FALSE(window().trayFailed);
    EXPECT_TRUE(Has(window().trayTip, ": complete")) << window().trayTip;
    const std::vector<std::string> lines = testsupport::ReadLines(logPath());
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(Has(lines.back(), " complete: ")) << lines.back();
    EXPECT_EQ(controller().Log().LastCompleteRun(), lines.back().substr(0, 19));
}

// A destination whose disk is not where it was: the user hears which folder's disk is
// missing, nothing is made in its place, and choosing the folder again is the way to move
// the backup to the disk that holds it now.
TEST_F(FailureReport, ADiskNotConnectedIsNamedUntilTheFolderIsChosenAgain) {
    const std::string source = makeSource("src");
    const std::string destination = folder("media") + platform::kSeparator + "Backup";
    FileSync::BackupDisks disks(FileSync::BackupDisks::DefaultFile());
    ASSERT_TRUE(disks.remember(destination, "uuid:the-stick"));

    runWith(source, destination);
    EXPECT_EQ(window().status, "The backup disk of " + destination + " is not connected.");
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_TRUE(window().trayFailed);
    const std::vector<std::string> lines = testsupport::ReadLines(logPath());
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(Has(lines[lines.size() - 2], window().status)) << Joined(lines);

    controller().FolderChosen(Control::txtDestination, destination);
    controller().Timer1_Timer();
    EXPECT_EQ(window().status, "Complete.");
    EXPECT_TRUE(BackedUp(destination));
    EXPECT_NE(disks.volume(destination), "uuid:the-stick");
    EXPECT_FALSE(disks.volume(destination).empty());
}

#ifndef _WIN32
// A full and a read-only destination fail runs that have started; both need a real volume.
TEST_F(FailureReport, FullAndReadOnlyDestinations) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    struct Case {
        const char* options;
        const char* status;
    } cases[] = {{"size=256k", "Destination is full. 1 item not copied."},
                 {"size=256k,ro", "Destination is read-only. 2 items not copied."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string dst = folder(std::string("mount-") + c.options);
        if (std::system(
                ("mount -t tmpfs -o " + std::string(c.options) + " pellmora-test '" + dst + "'")
                    .c_str()) != 0)
            GTEST_SKIP() << "this machine does not allow mounting a tmpfs";
        struct Unmount {
            std::string at;
            ~Unmount() { std::system(("umount '" + at + "'").c_str()); }
        } unmount{dst};
        const std::string src = folder(std::string("big-") + c.options);
        testsupport::WriteFile(src + "/big", std::string(1u << 20, 'b'));
        testsupport::WriteFile(src + "/small", "fits");
        runWith(src, dst);
        EXPECT_EQ(window().status, c.status);
        EXPECT_TRUE(window().trayFailed);
    }
}
#endif

// Counts read at a glance, and the bytes of a large file in progress never counted as
// copies made.
TEST(RunSummaryText, CountsAreGroupedAndAFileInProgressIsShownApart) {
    FileSync::SyncReport report;
    report.notCopied.assign(1000, {"/x", "why"});
    EXPECT_EQ(StatusAfterRun(report), "1,000 items not copied.");
    platform::RunProgress progress;
    progress.filesChecked = 12345;
    progress.bytesCopied = 300u << 20;
    progress.fileDone = 300u << 20;
    progress.fileSize = 600u << 20;
    EXPECT_EQ(ProgressText(progress),
              "Backing up... 12,345 files checked, 0 copied (0 bytes), 50% of a large file");
    EXPECT_EQ(ProgressText({.filesChecked = 1, .filesCopied = 1, .bytesCopied = 1}),
              "Backing up... 1 file checked, 1 copied (1 byte)");
}

// The tip keeps to the first items; the list window gets every one, sorted by path, each
// as the tip shows it.
TEST(RunSummaryText, TheListHasEveryItemSortedByPathAndTheTipTheFirstThirty) {
    FileSync::SyncReport report;
    for (int i = 999; i >= 0; --i)
        report.notCopied.push_back({"/src/f" + std::to_string(1000 + i), "why"});
    report.notCopied.push_back({"/src/a\x1b[2Jb", "bad\nname"});
    const std::vector<std::string> lines = NotCopiedLines(report);
    ASSERT_EQ(lines.size(), 1001u);
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end())) << lines[0] << ", " << lines[1];
    EXPECT_EQ(lines.front(), "/src/a\\x1b[2Jb: bad\\nname");
    EXPECT_EQ(lines[1], "/src/f1000: why");
    EXPECT_EQ(lines.back(), "/src/f1999: why");
    const std::string tip = NotCopiedList(report);
    EXPECT_EQ(std::count(tip.begin(), tip.end(), '\n'), 30);
    EXPECT_TRUE(Has(tip, "... and 971 more.")) << tip;
    EXPECT_TRUE(NotCopiedLines(FileSync::SyncReport{}).empty());
}

// During a run the status shows how far it has got, spaced by the progress interval of a
// clock that moves 100 ms at every event point.
TEST_F(FailureReport, ProgressIsShownAFewTimesASecondAndNoMore) {
    const std::string source = folder("many");
    for (int i = 0; i < 40; ++i)
        testsupport::WriteFile(source + platform::kSeparator + "f" + std::to_string(i), "data");
    std::chrono::steady_clock::time_point now{};
    std::vector<std::chrono::steady_clock::time_point> shownAt;
    controller().SetClocks([] { return std::chrono::system_clock::now(); }, [&] { return now; });
    onPendingEvents([&] { now += std::chrono::milliseconds(100); });
    window().onStatus = [&](const std::string& text) {
        if (text.rfind("Backing up... ", 0) == 0)
            shownAt.push_back(now);
    };
    runWith(source, folder("copy"));

    // 40 files, 100 ms each: 4 s, shown every 300 ms (the first point past 250 ms).
    ASSERT_GE(shownAt.size(), 10u);
    EXPECT_LE(shownAt.size(), 16u);
    for (std::size_t i = 1; i < shownAt.size(); ++i)
        EXPECT_GE(shownAt[i] - shownAt[i - 1], controller::MainController::kProgressInterval);
    EXPECT_TRUE(Has(window().statuses[window().statuses.size() - 2], " files checked, "))
        << Joined(window().statuses);
    EXPECT_EQ(window().status, "Complete.");
}

} // namespace
