/*
 * Tests runs nested inside other runs and inside folder watches, driven through the Driver's
 * pending-event hook. Each handler moves through stages keyed on runsInProgress and the watch
 * handle, and uses flags so each stage acts once. The handler is cleared afterwards, and the
 * caption, timer, status, messages and backup are checked. GiveUp bounds the wait, so a stage that
 * never comes fails instead of hanging.
 */
#include "SuiteSupport.h"

#include "watch/FileDetect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>

using controller::Control;

namespace behaviour {
namespace {

// A nesting that never happens fails instead of hanging: after a while the watch is
// stopped and the test told.
class GiveUp {
  public:
    // The first call starts the clock. Calls return false for 5 seconds, then add a failure and
    // stop the watch, returning true so the handler can mark itself done.
    bool now() {
        if (!started_)
            started_ = std::chrono::steady_clock::now();
        if (std::chrono::steady_clock::now() - *started_ < std::chrono::seconds(5))
            return false;
        ADD_FAILURE() << "gave up waiting";
        FileDetect::StopWatching();
        return true;
    }

  private:
    std::optional<std::chrono::steady_clock::time_point> started_;
};

// An open watch has a positive handle.
bool Watching() {
    return FileDetect::WatchHandle > 0;
}

// A new window with a source and a destination; returns the destination.
std::string WithFolders(Driver& d) {
    d.newWindow();
    d.takeMessages();
    const std::string destination = d.folder("destination");
    d.setText(Control::txtSource, MakeSource(d, "source"));
    d.setText(Control::txtDestination, destination);
    return destination;
}

} // namespace

// A click starts a watch while the timer is due in 30 ms. Only a tick's run nested in that watch
// can copy the file written later, and a click after that run ends the watch.
void ATickDuringAWatchRunsWholeAndAClickThenStopsTheWatch(Driver& d) {
    const std::string destination = WithFolders(d);
    const std::string source = d.text(Control::txtSource);
    d.clickBox(Control::chkFolderChange);
    d.setTimer(30, true); // armed, as since the window was made, and soon due

    bool added = false;
    bool runInWatch = false;
    bool stopped = false;
    GiveUp giveUp;
    d.onPendingEvents([&] {
        if (Watching() && d.runsInProgress() == 0 && !added) {
            // Only a run nested in the watch can copy this.
            Write(PathOf(source) / "later.txt", "later");
            added = true;
            // Ticks from inside the handler until the nested run has started and finished.
            EXPECT_TRUE(d.tick([&] { return runInWatch && d.runsInProgress() == 0; }));
        } else if (Watching() && added && d.runsInProgress() == 1) {
            // Depth 1 while watching, after the write, can only be the tick's run.
            runInWatch = true;
        } else if (Watching() && runInWatch && d.runsInProgress() == 0 && !stopped) {
            stopped = true; // the watch resumed after the run; a click now stops it
            d.clickStart();
        } else if (giveUp.now()) {
            stopped = true;
        }
    });
    d.clickStart();
    d.onPendingEvents({});

    EXPECT_TRUE(runInWatch);
    EXPECT_EQ(Read(PathOf(destination) / "later.txt"), "later");
    EXPECT_EQ(d.statusText(), "Complete.");
    // The Start that waited in the watch ended with it and armed nothing.
    EXPECT_EQ(d.text(Control::cmdStart), "Start");
    // The watch ended its Start, so the 30 ms timer is left disarmed.
    EXPECT_FALSE(d.timerArmed());
    EXPECT_EQ(FileDetect::WatchHandle, 0);
    const std::vector<std::string> messages = d.takeMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].rfind(kWatchMessage, 0), 0u) << Joined(messages);
}

void AStartDuringATicksRunCompletesBeforeTheTicksRunGoesOn(Driver& d) {
    const std::string destination = WithFolders(d);
    d.setText(Control::txtMins, "2");
    d.setTimer(30, true);

    bool clicked = false;
    int deepest = 0;
    std::optional<int> periodWhenTheTickResumed;
    d.onPendingEvents([&] {
        // A depth of 2 shows the click's whole run happened inside the tick's run.
        deepest = std::max(deepest, d.runsInProgress());
        if (!clicked && d.runsInProgress() == 1) {
            clicked = true;
            d.clickStart();
        } else if (clicked && d.runsInProgress() == 1 && !periodWhenTheTickResumed) {
            // The first point back at depth 1 after the click. The period is already 120000, from
            // "2" minutes times 60000.
            periodWhenTheTickResumed = d.timerInterval();
        }
    });
    EXPECT_TRUE(d.tick([&] { return clicked && d.runsInProgress() == 0; }));
    d.onPendingEvents({});

    EXPECT_EQ(deepest, 2);
    EXPECT_EQ(periodWhenTheTickResumed, 120000);
    EXPECT_EQ(d.text(Control::cmdStart), "Stop");
    EXPECT_TRUE(d.timerArmed());
    EXPECT_EQ(d.timerInterval(), 120000);
    EXPECT_TRUE(BackedUp(destination));
    EXPECT_EQ(d.statusText(), "Complete.");
    const std::vector<std::string> messages = d.takeMessages();
    EXPECT_TRUE(messages.empty()) << Joined(messages);
}

void AButtonClickDuringAMenuWatchStartsAWholeStartInsideIt(Driver& d) {
    const std::string destination = WithFolders(d);
    d.clickBox(Control::chkFolderChange);

    std::vector<std::string> messages;
    // Gathers messages across calls and counts those that start a watch, so the count tells which
    // watch is open.
    auto watches = [&] {
        for (std::string& message : d.takeMessages())
            messages.push_back(std::move(message));
        return std::count_if(messages.begin(), messages.end(),
                             [](const std::string& m) { return m.rfind(kWatchMessage, 0) == 0; });
    };
    std::string captionInMenuWatch;
    std::string captionInButtonWatch;
    bool runInWatch = false;
    bool stopped = false;
    GiveUp giveUp;
    d.onPendingEvents([&] {
        // Any run while watching counts as a run inside a watch.
        if (Watching() && d.runsInProgress() > 0) {
            runInWatch = true;
        } else if (Watching() && watches() == 1 && captionInMenuWatch.empty()) {
            // In the menu's watch the caption is still Start; the click starts a second watch
            // inside it.
            captionInMenuWatch = d.text(Control::cmdStart);
            d.clickStart();
        } else if (Watching() && watches() == 2 && !stopped) {
            stopped = true;
            // In the button's watch the caption reads Stop; one Stop Monitor then ends both
            // watches.
            captionInButtonWatch = d.text(Control::cmdStart);
            d.stopMonitor();
        } else if (giveUp.now()) {
            stopped = true;
        }
    });
    d.startMonitor();
    d.onPendingEvents({});

    EXPECT_EQ(captionInMenuWatch, "Start");
    EXPECT_EQ(captionInButtonWatch, "Stop");
    EXPECT_TRUE(runInWatch);
    EXPECT_TRUE(BackedUp(destination));
    // One Stop Monitor ended both watches.
    EXPECT_EQ(watches(), 2) << Joined(messages);
    EXPECT_EQ(FileDetect::WatchHandle, 0);
    EXPECT_EQ(d.text(Control::cmdStart), "Start");
    EXPECT_FALSE(d.timerArmed());
}

} // namespace behaviour
