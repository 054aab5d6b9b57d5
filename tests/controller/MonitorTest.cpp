// The handlers that run nested inside a run or a watch on the scripted window: a tick in a
// watch, a Start in a tick's run, a click in a watch the tray menu started.
#include "ControllerTestSupport.h"

#include "watch/FileDetect.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

using controller::Control;
using controllertest::ControllerTest;
using controllertest::Joined;

namespace {

const char kWatchMessage[] = "Beginning watching of folder ";

// Handlers nested at pending-event points, chosen by the test as the front end's event loop
// would deliver them there.
class Nesting : public ControllerTest {
  protected:
    // Gives up after a while, so a nesting that never happens fails instead of hanging.
    bool timedOut() {
        if (!started_)
            started_ = std::chrono::steady_clock::now();
        if (std::chrono::steady_clock::now() - *started_ < std::chrono::seconds(5))
            return false;
        ADD_FAILURE() << "gave up waiting";
        FileDetect::StopWatching(channel_);
        return true;
    }
    std::optional<std::chrono::steady_clock::time_point> started_;
};

TEST_F(Nesting, ATickDuringAWatchRunsWholeAndAClickThenStopsTheWatch) {
    controller::MainController& c = controller();
    controllertest::ScriptedWindow& w = window();
    const std::string source = makeSource("source");
    const std::string destination = folder("destination");
    w.SetText(Control::txtSource, source);
    w.SetText(Control::txtDestination, destination);
    w.SetValue(Control::chkFolderChange, 1);

    bool added = false;
    bool runInWatch = false;
    bool stopped = false;
    onPendingEvents([&] {
        const bool watching = FileDetect::WatchHandle > 0;
        if (watching && c.RunsInProgress() == 0 && !added) {
            // Only a run nested in the watch can copy this.
            std::ofstream(source + "/later.txt") << "later";
            added = true;
            ASSERT_TRUE(w.ticking()); // armed since the window was made
            c.Timer1_Timer();
        } else if (watching && added && c.RunsInProgress() == 1) {
            runInWatch = true;
        } else if (watching && runInWatch && c.RunsInProgress() == 0 && !stopped) {
            stopped = true; // the watch resumed after the run; a click now stops it
            c.cmdStart_Click();
        } else if (timedOut()) {
            stopped = true;
        }
    });
    c.cmdStart_Click();

    EXPECT_TRUE(runInWatch);
    EXPECT_TRUE(std::filesystem::exists(destination + "/later.txt"));
    EXPECT_EQ(w.status, "Complete.");
    // The Start that waited in the watch ended with it and armed nothing.
    EXPECT_EQ(w.Text(Control::cmdStart), "Start");
    EXPECT_FALSE(w.TimerEnabled());
    EXPECT_EQ(FileDetect::WatchHandle, 0);
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_[0].rfind(kWatchMessage, 0), 0u);
}

TEST_F(Nesting, AStartDuringATicksRunCompletesBeforeTheTicksRunGoesOn) {
    controller::MainController& c = controller();
    controllertest::ScriptedWindow& w = window();
    const std::string source = makeSource("source");
    const std::string destination = folder("destination");
    w.SetText(Control::txtSource, source);
    w.SetText(Control::txtDestination, destination);
    w.SetText(Control::txtMins, "2");

    bool clicked = false;
    int deepest = 0;
    std::optional<int> periodWhenTheTickResumed;
    onPendingEvents([&] {
        deepest = std::max(deepest, c.RunsInProgress());
        if (!clicked && c.RunsInProgress() == 1) {
            clicked = true;
            c.cmdStart_Click();
        } else if (clicked && c.RunsInProgress() == 1 && !periodWhenTheTickResumed) {
            periodWhenTheTickResumed = w.TimerInterval();
        }
    });
    c.Timer1_Timer();

    EXPECT_TRUE(clicked);
    EXPECT_EQ(deepest, 2);
    EXPECT_EQ(periodWhenTheTickResumed, 120000);
    EXPECT_EQ(w.Text(Control::cmdStart), "Stop");
    EXPECT_TRUE(w.TimerEnabled());
    EXPECT_TRUE(BackedUp(destination));
    EXPECT_EQ(w.status, "Complete.");
    EXPECT_TRUE(messages_.empty()) << Joined(messages_);
}

TEST_F(Nesting, AButtonClickDuringAMenuWatchStartsAWholeStartInsideIt) {
    controller::MainController& c = controller();
    controllertest::ScriptedWindow& w = window();
    const std::string source = makeSource("source");
    const std::string destination = folder("destination");
    w.SetText(Control::txtSource, source);
    w.SetText(Control::txtDestination, destination);
    w.SetValue(Control::chkFolderChange, 1);

    auto watches = [&] {
        return std::count_if(messages_.begin(), messages_.end(),
                             [](const std::string& m) { return m.rfind(kWatchMessage, 0) == 0; });
    };
    std::string captionInMenuWatch;
    std::string captionInButtonWatch;
    bool runInWatch = false;
    bool stopped = false;
    onPendingEvents([&] {
        const bool watching = FileDetect::WatchHandle > 0;
        if (watching && c.RunsInProgress() > 0) {
            runInWatch = true;
        } else if (watching && watches() == 1 && captionInMenuWatch.empty()) {
            captionInMenuWatch = w.Text(Control::cmdStart);
            c.cmdStart_Click();
        } else if (watching && watches() == 2 && !stopped) {
            stopped = true;
            captionInButtonWatch = w.Text(Control::cmdStart);
            c.menuStop_Click();
        } else if (timedOut()) {
            stopped = true;
        }
    });
    c.menuStart_Click();

    EXPECT_EQ(captionInMenuWatch, "Start");
    EXPECT_EQ(captionInButtonWatch, "Stop");
    EXPECT_TRUE(runInWatch);
    EXPECT_TRUE(BackedUp(destination));
    // One Stop Monitor ended both watches.
    EXPECT_EQ(watches(), 2);
    EXPECT_EQ(FileDetect::WatchHandle, 0);
    EXPECT_EQ(w.Text(Control::cmdStart), "Start");
    EXPECT_FALSE(w.TimerEnabled());
}

} // namespace
