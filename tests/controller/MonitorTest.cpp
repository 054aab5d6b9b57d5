// Start and Stop, the backup timer and the tray's Start/Stop Monitor on the scripted window:
// every transition (the table every front end runs), the handlers that run nested inside a
// run or a watch, and what the status bar says after a run.
#include "ControllerTestSupport.h"
#include "MonitorSuite.h"

#include "platform/FileSystem.h"
#include "watch/FileDetect.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

using controller::Control;
using controllertest::ControllerTest;
using controllertest::Joined;

namespace {

const char kWatchMessage[] = "Beginning watching of folder ";

// The scripted window as a front end: the user's actions are the handlers themselves.
class Monitor : public ControllerTest {
  protected:
    struct Scripted : behaviour::Driver {
        explicit Scripted(Monitor& test) : t(test) {}
        void newWindow() override { t.newWindow(); }
        void setText(Control control, const std::string& text) override {
            t.window().SetText(control, text);
        }
        std::string text(Control control) override { return t.window().Text(control); }
        void tickBox(Control box) override { t.window().SetValue(box, 1); }
        void setTimer(int interval, bool armed) override {
            t.window().SetTimerInterval(interval);
            t.window().SetTimerEnabled(armed);
        }
        int timerInterval() override { return t.window().TimerInterval(); }
        bool timerArmed() override { return t.window().TimerEnabled(); }
        int runsInProgress() override { return t.controller().RunsInProgress(); }
        void clickStart() override { t.controller().cmdStart_Click(); }
        void startMonitor() override { t.controller().menuStart_Click(); }
        void stopMonitor() override { t.controller().menuStop_Click(); }
        bool tick(const std::function<bool()>& done) override {
            if (!t.window().ticking())
                return false;
            t.controller().Timer1_Timer();
            return done();
        }
        std::string statusText() override { return t.window().status; }
        std::vector<std::string> takeMessages() override { return std::exchange(t.messages_, {}); }
        void onPendingEvents(std::function<void()> handler) override {
            t.onPendingEvents(std::move(handler));
        }
        std::string folder(const std::string& relative) override { return t.folder(relative); }
        Monitor& t;
    };
};

TEST_F(Monitor, EveryTransition) {
    Scripted driver(*this);
    behaviour::EveryTransition(driver);
}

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
        FileDetect::StopWatching();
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

// What the first status panel says: "Backing up..." while a run goes on, "Complete." when
// everything was copied, and otherwise how many items were not, with the list beside it.
class StatusText : public ControllerTest {};

TEST_F(StatusText, ItemsNotCopiedAreCountedAndListedUntilARunCopiesThem) {
    controller::MainController& c = controller();
    controllertest::ScriptedWindow& w = window();
    const std::string source = makeSource("source");
    const std::string destination = folder("destination");
    folder("source/taken");
    std::ofstream(source + "/taken/file.txt") << "file";
    // A file stands where the copy of the folder "taken" must go.
    std::ofstream(destination + "/taken") << "in the way";
    w.SetText(Control::txtSource, source);
    w.SetText(Control::txtDestination, destination);

    std::vector<std::string> seenDuringRuns;
    onPendingEvents([&] { seenDuringRuns.push_back(w.status + "|" + w.notCopied); });
    c.cmdStart_Click();

    ASSERT_FALSE(seenDuringRuns.empty());
    for (const std::string& seen : seenDuringRuns)
        EXPECT_EQ(seen, "Backing up...|");
    EXPECT_EQ(w.status, "Complete. 1 item not copied.");
    const std::string taken = std::string(1, platform::kSeparator) + "taken" + platform::kSeparator;
    EXPECT_NE(w.notCopied.find(taken + ": exists and is not a folder"), std::string::npos)
        << w.notCopied;
    EXPECT_TRUE(BackedUp(destination)); // the rest was copied all the same

    ASSERT_TRUE(std::filesystem::remove(destination + "/taken"));
    c.Timer1_Timer();
    EXPECT_EQ(w.status, "Complete.");
    EXPECT_EQ(w.notCopied, "");
    EXPECT_TRUE(std::filesystem::exists(destination + "/taken/file.txt"));
}

TEST_F(StatusText, TheListShowsThirtyAndCountsTheRest) {
    controller::MainController& c = controller();
    controllertest::ScriptedWindow& w = window();
    const std::string source = folder("source");
    const std::string destination = folder("destination");
    for (int i = 0; i < 35; ++i) {
        const std::string name = (i < 10 ? "f0" : "f") + std::to_string(i);
        folder("source/" + name);
        std::ofstream(destination + "/" + name) << "in the way";
    }
    w.SetText(Control::txtSource, source);
    w.SetText(Control::txtDestination, destination);
    c.Timer1_Timer();

    EXPECT_EQ(w.status, "Complete. 35 items not copied.");
    std::vector<std::string> lines;
    std::istringstream list(w.notCopied);
    for (std::string line; std::getline(list, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 31u) << w.notCopied;
    // Paths as the host writes them: "/" on Linux, "\\" on Windows.
    const std::regex item(
        "^.*[/\\\\]destination[/\\\\]f\\d\\d[/\\\\]: exists and is not a folder$");
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(std::regex_match(lines[i], item)) << lines[i];
    EXPECT_EQ(lines[30], "... and 5 more.");
}

TEST_F(StatusText, ATickWithAFolderTextEmptyFindsNothingToCopy) {
    controller::MainController& c = controller();
    controllertest::ScriptedWindow& w = window();
    const std::string source = makeSource("source");
    const std::string destination = folder("destination");
    const struct {
        std::string source;
        std::string destination;
    } cases[] = {{"", ""}, {source, ""}, {"", destination}};
    for (const auto& run : cases) {
        SCOPED_TRACE(run.source + " -> " + run.destination);
        w.SetText(Control::txtSource, run.source);
        w.SetText(Control::txtDestination, run.destination);
        c.Timer1_Timer();
        EXPECT_EQ(w.status, "Complete.");
        EXPECT_EQ(w.notCopied, "");
    }
    EXPECT_TRUE(Tree(destination).empty());
    EXPECT_EQ(Tree(source), (std::vector<std::string>{"sub", "sub/inner.txt", "top.txt"}));
    EXPECT_TRUE(messages_.empty()) << Joined(messages_);
}

} // namespace
