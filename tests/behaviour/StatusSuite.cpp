#include "SuiteSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

using controller::Control;
namespace fs = std::filesystem;

namespace behaviour {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

void ItemsNotCopiedAreCountedAndListedUntilARunCopiesThem(Driver& d) {
    d.newWindow();
    d.takeMessages();
    const std::string source = MakeSource(d, "source");
    const std::string destination = d.folder("destination");
    Write(PathOf(source) / "taken" / "file.txt", "file");
    // A file stands where the copy of the folder "taken" must go.
    Write(PathOf(destination) / "taken", "in the way");
    d.setText(Control::txtSource, source);
    d.setText(Control::txtDestination, destination);

    std::vector<std::string> seenDuringRuns;
    d.onPendingEvents([&] { seenDuringRuns.push_back(d.statusText() + "|" + d.notCopied()); });
    d.clickStart();
    d.onPendingEvents({});

    ASSERT_FALSE(seenDuringRuns.empty());
    // During a run: "Backing up..." with its progress after it, and no list yet.
    for (const std::string& seen : seenDuringRuns) {
        EXPECT_EQ(seen.rfind("Backing up...", 0), 0u) << seen;
        EXPECT_EQ(seen.back(), '|') << seen;
    }
    EXPECT_EQ(d.statusText(), "1 item not copied.");
    const std::string separator(1, char(fs::path::preferred_separator));
    const std::string taken = separator + "taken" + separator;
    EXPECT_NE(d.notCopied().find(taken + ": exists and is not a folder"), std::string::npos)
        << d.notCopied();
    EXPECT_TRUE(BackedUp(destination)); // the rest was copied all the same

    ASSERT_TRUE(fs::remove(PathOf(destination) / "taken"));
    d.tickNow();
    EXPECT_EQ(d.statusText(), "Complete.");
    EXPECT_EQ(d.notCopied(), "");
    EXPECT_TRUE(fs::exists(PathOf(destination) / "taken" / "file.txt"));
}

void TheListShowsThirtyAndCountsTheRest(Driver& d) {
    d.newWindow();
    const std::string source = d.folder("source");
    const std::string destination = d.folder("destination");
    // Names that read as markup where a list is shown as rich text: shown as they are.
    for (int i = 0; i < 35; ++i) {
        const std::string name = (i < 10 ? "&lt;b&gt;0" : "&lt;b&gt;") + std::to_string(i);
        d.folder("source/" + name);
        Write(PathOf(destination) / name, "in the way");
    }
    d.setText(Control::txtSource, source);
    d.setText(Control::txtDestination, destination);
    d.tickNow();

    EXPECT_EQ(d.statusText(), "35 items not copied.");
    const std::vector<std::string> lines = Lines(d.notCopied());
    ASSERT_EQ(lines.size(), 31u) << d.notCopied();
    // Paths as the host writes them: "/" on Linux, "\\" on Windows.
    const std::regex item(
        "^.*[/\\\\]destination[/\\\\]&lt;b&gt;\\d\\d[/\\\\]: exists and is not a folder$");
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(std::regex_match(lines[i], item)) << lines[i];
    EXPECT_EQ(lines[30], "... and 5 more.");
}

void ATickWithAFolderTextEmptyFindsNothingToCopy(Driver& d) {
    d.newWindow();
    d.takeMessages();
    const std::string source = MakeSource(d, "source");
    const std::string destination = d.folder("destination");
    const struct {
        std::string source;
        std::string destination;
    } cases[] = {{"", ""}, {source, ""}, {"", destination}};
    for (const auto& run : cases) {
        SCOPED_TRACE(run.source + " -> " + run.destination);
        d.setText(Control::txtSource, run.source);
        d.setText(Control::txtDestination, run.destination);
        d.tickNow();
        EXPECT_EQ(d.statusText(), "No folders chosen yet.");
        EXPECT_EQ(d.notCopied(), "");
    }
    EXPECT_TRUE(Tree(destination).empty());
    EXPECT_EQ(Tree(source), (std::vector<std::string>{"sub", "sub/inner.txt", "top.txt"}));
    const std::vector<std::string> messages = d.takeMessages();
    EXPECT_TRUE(messages.empty()) << Joined(messages);
}

// Off the screen, the window raises one notification when failures start, one when their
// set changes, and one when runs work again; never one per tick for the same failure. A
// click on one brings the window back with the list.
void AHiddenWindowNotifiesOncePerChangeOfStateAndTheClickShowsTheList(Driver& d) {
    d.newWindow();
    d.load();
    const std::string source = MakeSource(d, "source");
    const std::string missing = Utf8(PathOf(d.folder("gone")) / "missing");
    const std::string otherMissing = Utf8(PathOf(d.folder("gone")) / "other");
    d.setText(Control::txtDestination, d.folder("destination"));

    const struct {
        const std::string& source;
        bool onScreen;
        std::size_t notifications; // raised so far
    } kSteps[] = {
        {source, false, 0},       // works: nothing to tell
        {missing, false, 1},      // failures start
        {missing, false, 1},      // the same failure on the next ticks
        {missing, false, 1},      //
        {otherMissing, false, 2}, // another set of failures
        {otherMissing, true, 2},  // on the screen the window itself shows it
        {source, true, 2},        //
        {missing, false, 3},      // hidden again, failing again
        {source, false, 4},       // works again
        {source, false, 4},       //
    };
    for (std::size_t i = 0; i < std::size(kSteps); ++i) {
        SCOPED_TRACE(i);
        d.place(kSteps[i].onScreen, false);
        d.setText(Control::txtSource, kSteps[i].source);
        d.tickNow();
        EXPECT_EQ(d.notifications().size(), kSteps[i].notifications) << Joined(d.notifications());
    }
    const std::vector<std::string> told = d.notifications();
    ASSERT_EQ(told.size(), 4u);
    EXPECT_NE(told[0].find("backup failed\nSource folder not found.\n"), std::string::npos)
        << told[0];
    EXPECT_NE(told[0].find(missing), std::string::npos) << told[0];
    EXPECT_NE(told[3].find("backups work again\nComplete."), std::string::npos) << told[3];

    // A minimised window is off the screen as well.
    d.place(true, true);
    d.setText(Control::txtSource, missing);
    d.tickNow();
    EXPECT_EQ(d.notifications().size(), 5u);
    d.cameToFront();
    d.clickNotification();
    EXPECT_TRUE(d.visible());
    EXPECT_FALSE(d.minimized());
    EXPECT_NE(d.cameToFront(), false);
    EXPECT_TRUE(d.failureListOpen());
}

} // namespace behaviour

namespace behaviour {

// Stop does not cut a run short: while the run goes on to its end the status says so,
// and names Exit as the way to end it at once; the run's own result follows.
void AStopDuringARunSaysTheRunIsFinishing(Driver& d) {
    d.newWindow();
    const std::string source = MakeSource(d, "source");
    const std::string destination = d.folder("destination");
    d.setText(Control::txtSource, source);
    d.setText(Control::txtDestination, destination);
    d.setText(Control::txtMins, "1");
    bool stopped = false;
    std::vector<std::string> afterStop;
    d.onPendingEvents([&] {
        if (stopped) {
            afterStop.push_back(d.statusText());
        } else if (d.runsInProgress() > 0) {
            stopped = true;
            d.clickStart(); // the caption reads "Stop"
        }
    });
    d.clickStart();
    d.onPendingEvents({});

    EXPECT_EQ(d.text(Control::cmdStart), "Start");
    ASSERT_FALSE(afterStop.empty());
    for (const std::string& seen : afterStop)
        EXPECT_EQ(seen.rfind("Backing up... finishing this run; Exit ends it at once.", 0), 0u)
            << seen;
    EXPECT_EQ(d.statusText(), "Complete.");
    EXPECT_TRUE(BackedUp(destination));
}

} // namespace behaviour
