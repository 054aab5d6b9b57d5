// What the window makes of kept versions without drawing them: the catalog the restore
// window lists, the texts of the alarm and of a restore, and the settings and menu item the
// controller reads. The alarm itself and the restore window are in the behaviour suite.
#include "ControllerTestSupport.h"

#include "controller/RestoreCatalog.h"
#include "controller/VersionTexts.h"
#include "platform/FileSystem.h"

#include <filesystem>
#include <fstream>

using controller::Control;
using controller::RestoreCatalog;
using controllertest::ControllerTest;
namespace fs = std::filesystem;

namespace {

const std::string kSep(1, platform::kSeparator);

// Turns '/' into the platform's separator, so one expected path fits each platform.
std::string P(std::string path) {
    for (char& c : path)
        if (c == '/')
            c = platform::kSeparator;
    return path;
}

// Versions with the same keptAt share a run folder; keptAt 200, for example, gives "run 200".
FileSync::KeptVersion Version(const std::string& path, std::int64_t keptAt, std::uint64_t size) {
    FileSync::KeptVersion version;
    version.path = P(path);
    version.keptAt = keptAt;
    version.runFolder = "run " + std::to_string(keptAt);
    version.facts.size = size;
    return version;
}

// Each row as "path files" for a folder and "path size" for a file, "/" for the tree.
std::vector<std::string> Shown(const RestoreCatalog& catalog, std::size_t run,
                               const std::string& search) {
    // RowsMatching gives indexes into Rows(run); the root row has an empty path and is shown as
    // "/".
    std::vector<std::string> shown;
    for (std::size_t row : catalog.RowsMatching(run, search)) {
        const RestoreCatalog::Row& r = catalog.Rows(run)[row];
        shown.push_back((r.path.empty() ? "/" : r.path) + (r.folder ? " [" : " ") +
                        std::to_string(r.folder ? r.files : r.size) + (r.folder ? "]" : ""));
    }
    return shown;
}

TEST(RestoreCatalog, RunsComeNewestFirstAndEachFolderJustBeforeWhatItHolds) {
    const RestoreCatalog catalog({
        Version("notes.txt", 100, 1),
        Version("b/z.txt", 200, 2),
        Version("a.txt", 200, 3),
        Version("b/c/d.txt", 200, 4),
        Version("B.txt", 200, 5),
        Version("b.txt", 200, 6),
    });
    // Six versions make two runs: the five kept at 200 come first, the one kept at 100 second.
    ASSERT_EQ(catalog.Runs().size(), 2u);
    EXPECT_EQ(catalog.Versions(), 6u);
    EXPECT_EQ(catalog.Runs()[0].keptAt, 200);
    EXPECT_EQ(catalog.Runs()[0].files, 5u);
    EXPECT_EQ(catalog.Runs()[1].runFolder, "run 100");
    // Name by name: "b" and what it holds before "b.txt", as a folder tree lists them.
    EXPECT_EQ(Shown(catalog, 0, ""),
              (std::vector<std::string>{"/ [5]", "B.txt 5", "a.txt 3", P("b [2]"), P("b/c [1]"),
                                        P("b/c/d.txt 4"), P("b/z.txt 2"), "b.txt 6"}));
    EXPECT_EQ(Shown(catalog, 1, ""), (std::vector<std::string>{"/ [1]", "notes.txt 1"}));
}

// "MUM" matches "Mum.txt" and "mum.jpg", so runs 0 and 1 hold a match; in run 0 only the matching
// file is listed, while "letters" lists the folder and what it holds.
TEST(RestoreCatalog, TheSearchFindsPathsWhateverTheirLetterCaseAndLeavesTheRunsThatHoldThem) {
    const RestoreCatalog catalog({
        Version("Letters/Mum.txt", 300, 1),
        Version("photos/mum.jpg", 200, 2),
        Version("photos/dad.jpg", 100, 3),
    });
    const struct {
        const char* search;
        std::vector<std::size_t> runs;
        std::vector<std::string> newestRows; // in run 0
    } kCases[] = {
        {"", {0, 1, 2}, {"/ [1]", P("Letters [1]"), P("Letters/Mum.txt 1")}},
        {"MUM", {0, 1}, {P("Letters/Mum.txt 1")}},
        {"letters", {0}, {P("Letters [1]"), P("Letters/Mum.txt 1")}},
        {"dad", {2}, {}},
        {"nothing", {}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(catalog.RunsMatching(c.search), c.runs);
        // "dad" is only in run 2, so run 0 lists no rows for it.
        EXPECT_EQ(Shown(catalog, 0, c.search), c.newestRows);
    }
}

// The name is the source's last component with a trailing separator dropped, while a root such as
// "/" or "C:\\" is used whole; 1234 is written "1,234".
TEST(VersionTexts, TheAlarmNamesTheCountAndTheSourceFolder) {
    FileSync::SyncReport report;
    report.filesReplaced = 1234;
    const struct {
        std::string source;
        std::string name;
    } kCases[] = {
        {P("/home/me/Documents"), "Documents"},
        {P("/home/me/My Documents/"), "My Documents"},
        {"/", "/"},
        {"C:\\", "C:\\"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(controller::MassChangeText(report, c.source),
                  "Many files changed at once: 1,234 files replaced in " + c.name +
                      ". Their earlier versions are kept.");
}

TEST(VersionTexts, KeepDaysAreAWholeNumberFromZeroOrElseTheDefault) {
    const int kDefault = FileSync::kDefaultKeepVersionsDays;
    // Only whole numbers from 0 are kept, with blanks allowed: " 7 " gives 7, while "-1", "1.5",
    // words and "99999999999" give the default.
    const std::pair<const char*, int> kCases[] = {
        {"", kDefault},   {"0", 0},          {" 7 ", 7},           {"365", 365},
        {"-1", kDefault}, {"1.5", kDefault}, {"a week", kDefault}, {"99999999999", kDefault},
    };
    for (const auto& [stored, days] : kCases)
        EXPECT_EQ(controller::KeepVersionsDays(stored), days) << stored;
}

TEST(VersionTexts, ARestoreSaysWhatItWroteAndListsWhatFailed) {
    FileSync::RestoreReport report;
    EXPECT_EQ(controller::RestoredText(report, FileSync::RestorePlace::Beside),
              "Nothing was restored.");
    report.restored = {P("/home/me/notes (2026-12-17 20.05).txt")};
    EXPECT_EQ(controller::RestoredText(report, FileSync::RestorePlace::Beside),
              "Restored 1 file beside the current ones.\n" + report.restored[0]);
    report.restored.push_back(P("/home/me/b.txt"));
    // With 25 failures the text lists twenty, f0 to f19, then "and 5 more.", which the two checks
    // below trace.
    for (int i = 0; i < 25; ++i)
        report.notRestored.push_back({"f" + std::to_string(i), "Permission denied"});
    const std::string text = controller::RestoredText(report, FileSync::RestorePlace::InPlace);
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "Restored 2 files in place; the files they replaced are kept as versions.");
    EXPECT_NE(text.find("\n\n25 files could not be restored:\nf0: Permission denied\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("f20:"), std::string::npos) << text;
    EXPECT_NE(text.find("\nand 5 more."), std::string::npos) << text;
}

class KeptVersions : public ControllerTest {};

// A run folder as a run names it, under the destination's versions folder.
fs::path PlantRun(const std::string& destination, const std::string& name) {
    // A run folder holding one file, named with a date long past, so expiry has something old to
    // remove.
    const fs::path run = fs::path(destination) / FileSync::kVersionsFolderName / name;
    fs::create_directories(run);
    std::ofstream(run / "old.txt") << "old";
    return run;
}

TEST_F(KeptVersions, RunsExpireVersionsAfterTheStoredDaysAndZeroKeepsThemForEver) {
    const std::string source = makeSource("source");
    const std::string destination = folder("destination");
    window().SetText(Control::txtSource, source);
    window().SetText(Control::txtDestination, destination);
    // 0 keeps versions for ever and 100000 days reaches back past the planted date; with nothing
    // stored, the default removes it, as does "1".
    const struct {
        const char* stored; // nullptr: nothing stored
        bool kept;
    } kCases[] = {{"0", true}, {"100000", true}, {nullptr, false}, {"1", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stored ? c.stored : "(not stored)");
        if (c.stored)
            settings_.entries["config/keepVersionsDays"] = c.stored;
        else
            settings_.entries.erase("config/keepVersionsDays");
        // The run is planted again in each case because an earlier case may have removed it.
        const fs::path old = PlantRun(destination, "2001-01-01 10.00.00");
        // One timer tick runs a backup, and that run expires the kept versions.
        controller().Timer1_Timer();
        EXPECT_EQ(fs::exists(old), c.kept);
    }
}

// Without folders, Restore shows the message and opens no window; with both texts set it opens one
// for "src -> dst".
TEST_F(KeptVersions, RestoreOpensTheWindowForTheFoldersShownOrSaysToChooseThemFirst) {
    controller().menuRestore_Click();
    EXPECT_TRUE(window().restoreWindows.empty());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "Choose the source and destination folders first: the earlier "
                            "versions of your files are kept in the destination folder.");
    window().SetText(Control::txtSource, "src");
    window().SetText(Control::txtDestination, "dst");
    controller().menuRestore_Click();
    EXPECT_EQ(window().restoreWindows, std::vector<std::string>{"src -> dst"});
}

// A stretch of runs that each replace many files is told once; a run without such a change
// ends it, and the next one is told again, in the log as in a notification.
TEST_F(KeptVersions, TheAlarmIsToldOncePerStretchAndWrittenToTheRunLog) {
    // The source folder is named "Documents", which is the name the alarm text uses.
    const fs::path source = folder("Documents");
    const std::string destination = folder("destination");
    window().SetText(Control::txtSource, source.string());
    window().SetText(Control::txtDestination, destination);
    int version = 0;
    const auto rewrite = [&] {
        // Each rewrite writes `version` x's into every file, so all 1000 files differ from the
        // last run's copies.
        ++version;
        for (int i = 0; i < 1000; ++i)
            std::ofstream(source / ("f" + std::to_string(i))) << std::string(version, 'x');
    };
    // The first run only adds files and replaces none, so no alarm; the second replaces 1000 and
    // alarms; the third is in the same stretch; the fourth changes nothing and ends it; the fifth
    // alarms again.
    const struct {
        bool rewrite;
        std::size_t alarms;
    } kRuns[] = {{true, 0}, {true, 1}, {true, 1}, {false, 1}, {true, 2}};
    for (std::size_t i = 0; i < std::size(kRuns); ++i) {
        SCOPED_TRACE(i);
        if (kRuns[i].rewrite)
            rewrite();
        controller().Timer1_Timer();
        EXPECT_EQ(window().notifications.size(), kRuns[i].alarms);
    }
    const std::string told = "Many files changed at once: 1,000 files replaced in Documents. "
                             "Their earlier versions are kept.";
    std::ifstream log(controller().Log().Path());
    std::string line, alarms;
    // Each alarm line's first 20 characters are dropped so that only the text after the time stamp
    // is compared.
    while (std::getline(log, line))
        if (line.find("Many files") != std::string::npos)
            alarms += line.substr(20) + "\n";
    EXPECT_EQ(alarms, told + "\n" + told + "\n");
    // The last notice raised was the alarm: its click opens the restore window.
    window().visible = false;
    // The last notification was the alarm, so clicking it opens a restore window and not the
    // failure list.
    controller().NotificationClicked();
    EXPECT_EQ(window().restoreWindows.size(), 1u);
    EXPECT_EQ(window().failureListsShown, 0);
}

} // namespace
