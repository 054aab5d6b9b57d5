// The run log: its lines, its size cap, and the last complete run read back from it.
#include "controller/RunLog.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using controller::RunLog;
namespace fs = std::filesystem;

namespace {

// Builds the report of a run that failed because the destination is full, with `items` entries not
// copied, named "/src/f0", "/src/f1" and so on, so a test can count one log line per item.
FileSync::SyncReport Failed(std::size_t items) {
    FileSync::SyncReport report;
    for (std::size_t i = 0; i < items; ++i)
        report.notCopied.push_back({"/src/f" + std::to_string(i), "No space left on device"});
    report.problem = FileSync::RunProblem::DestinationFull;
    return report;
}

// A fixed start so TimeText gives the same text in each check; later runs are this time plus whole
// minutes.
const auto kStart = std::chrono::system_clock::from_time_t(1'800'000'000);

TEST(RunLog, EveryLineOfARunAndTheLastCompleteRunAfterIt) {
    testsupport::TempFolder folder;
    const std::string path = folder.path() + "/state/pellmora.log"; // its folder is made
    RunLog log(path);
    // Before any run is added, the log reports "never" as its last complete run.
    EXPECT_EQ(log.LastCompleteRun(), "never");

    FileSync::SyncReport good;
    good.filesCopied = 3;
    good.bytesCopied = 1234;
    ASSERT_TRUE(log.Add(kStart, good));
    FileSync::SyncReport bad = Failed(1);
    // A name with a line break cannot forge a line of the log.
    bad.notCopied.push_back({"/src/two\nlines", "reason"});
    ASSERT_TRUE(log.Add(kStart + std::chrono::minutes(1), bad));

    const std::string first = RunLog::TimeText(kStart);
    const std::string second = RunLog::TimeText(kStart + std::chrono::minutes(1));
    // Each run writes a summary line that ends with the last complete run, then one indented line
    // per item not copied, all stamped with that run's time; the failed run still names the first
    // run as the last complete one.
    const std::vector<std::string> expected = {
        first + " complete: 3 files copied, 1234 bytes, 0 items not copied; last complete run " +
            first,
        second +
            " failed: 0 files copied, 0 bytes, 2 items not copied (Destination is full.); "
            "last complete run " +
            first,
        second + "   not copied: /src/f0: No space left on device",
        second + "   not copied: /src/two\\nlines: reason",
    };
    EXPECT_EQ(testsupport::ReadLines(path), expected);
    // A new RunLog on the same file finds the last complete run from the file alone.
    EXPECT_EQ(RunLog(path).LastCompleteRun(), first) << "read back by the next program";
}

// Weeks of failures rotate the old lines away; the newest line still says when the last
// good backup finished.
TEST(RunLog, RotatesPastItsLimitAndKeepsTheLastCompleteRun) {
    testsupport::TempFolder folder;
    const std::string path = folder.path() + "/pellmora.log";
    const std::uintmax_t limit = 2000;
    RunLog log(path, limit);
    ASSERT_TRUE(log.Add(kStart, FileSync::SyncReport{}));
    // Each failed run writes three lines (a summary and two items), so sixty of them pass the
    // 2000-byte cap and make the log rotate.
    for (int i = 1; i <= 60; ++i)
        ASSERT_TRUE(log.Add(kStart + std::chrono::minutes(i), Failed(2)));

    // After rotating, the current file is within the cap and only one older file, ".1", is kept.
    EXPECT_LE(fs::file_size(path), limit);
    EXPECT_TRUE(fs::exists(path + ".1"));
    EXPECT_FALSE(fs::exists(path + ".2"));
    const std::vector<std::string> lines = testsupport::ReadLines(path);
    ASSERT_FALSE(lines.empty());
    // No complete-run summary is left in the current file, yet the first run is still found,
    // because each failed summary repeats it in its "last complete run" tail.
    for (const std::string& line : lines)
        EXPECT_EQ(line.find(" complete: "), std::string::npos) << "rotated away: " << line;
    EXPECT_EQ(RunLog(path).LastCompleteRun(), RunLog::TimeText(kStart));
}

TEST(RunLog, AThousandItemsAtMostPerRun) {
    testsupport::TempFolder folder;
    const std::string path = folder.path() + "/pellmora.log";
    RunLog log(path);
    ASSERT_TRUE(log.Add(kStart, Failed(RunLog::kItemsPerRun + 5)));
    const std::vector<std::string> lines = testsupport::ReadLines(path);
    // With five items past kItemsPerRun, the log holds one summary line, kItemsPerRun item lines
    // and one line that counts the rest.
    ASSERT_EQ(lines.size(), 1 + RunLog::kItemsPerRun + 1);
    EXPECT_EQ(lines.back(), RunLog::TimeText(kStart) + "   and 5 more not copied");
}

TEST(RunLog, WithoutAPathNothingIsWritten) {
    RunLog log("");
    // With an empty path Add writes nothing and returns false, but the run is still remembered in
    // memory as the last complete one.
    EXPECT_FALSE(log.Add(kStart, FileSync::SyncReport{}));
    EXPECT_EQ(log.LastCompleteRun(), RunLog::TimeText(kStart));
}

} // namespace
