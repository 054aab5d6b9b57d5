// Start and Stop, the backup timer and the tray's Start/Stop Monitor: every transition of
// the controller, the handlers that run nested inside a run or a watch, and what the status
// bar says after a run.
#include "ControllerTestSupport.h"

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

const char kMinutesMessage[] =
    "You must enter the amount of minutes before backup. Suggested Value is 1.";
const char kFoldersMessage[] = "You must enter a Source Directory and Destination Directory!";
const char kWatchMessage[] = "Beginning watching of folder ";

enum class Event { None, Click, StartMonitor, StopMonitor, Tick };
enum class During { Nothing, ClickStart, StopMonitor };

struct Row {
    const char* name;
    // Before.
    const char* caption;
    int interval;
    bool armed;
    const char* minutes;
    bool folders;
    bool watchMode;
    // What happens, and what is chosen at the run's first pending-event point.
    Event event;
    During during;
    // After; for a watch, while it is in progress.
    const char* captionAfter;
    int intervalAfter;
    bool armedAfter;
    bool watch;
    bool ran;
    const char* message;
};

// clang-format off
const Row kRows[] = {
    // name                          caption  period  armed  minutes  folders watch  event               during               caption  period     armed  watch  ran    message
    {"created",                      "Start", 60000,  true,  "1",     true,   false, Event::None,        During::Nothing,     "Start", 60000,     true,  false, false, nullptr},
    {"start, minutes empty",         "Start", 60000,  true,  "",      true,   false, Event::Click,       During::Nothing,     "Stop",  60000,     true,  false, false, kMinutesMessage},
    {"start, minutes empty, off",    "Start", 12345,  false, "",      true,   false, Event::Click,       During::Nothing,     "Stop",  12345,     false, false, false, kMinutesMessage},
    {"start, a folder empty",        "Start", 12345,  false, "1",     false,  false, Event::Click,       During::Nothing,     "Stop",  12345,     false, false, false, kFoldersMessage},
    {"start, watch",                 "Start", 12345,  false, "1",     true,   true,  Event::Click,       During::Nothing,     "Stop",  12345,     false, true,  true,  kWatchMessage},
    {"start, watch, timer armed",    "Start", 60000,  true,  "1",     true,   true,  Event::Click,       During::Nothing,     "Stop",  60000,     true,  true,  true,  kWatchMessage},
    {"start, 1 minute",              "Start", 12345,  false, "1",     true,   false, Event::Click,       During::Nothing,     "Stop",  60000,     true,  false, true,  nullptr},
    {"start, 5 minutes",             "Start", 12345,  false, "5",     true,   false, Event::Click,       During::Nothing,     "Stop",  300000,    true,  false, true,  nullptr},
    {"start, 546 minutes",           "Start", 12345,  false, "546",   true,   false, Event::Click,       During::Nothing,     "Stop",  32760000,  true,  false, true,  nullptr},
    {"start, -546 minutes",          "Start", 12345,  false, "-546",  true,   false, Event::Click,       During::Nothing,     "Stop",  -32760000, true,  false, true,  nullptr},
    {"start, 547 minutes",           "Start", 12345,  false, "547",   true,   false, Event::Click,       During::Nothing,     "Stop",  0,         true,  false, true,  nullptr},
    {"start, -547 minutes",          "Start", 12345,  false, "-547",  true,   false, Event::Click,       During::Nothing,     "Stop",  0,         true,  false, true,  nullptr},
    {"start, 40000 minutes",         "Start", 12345,  false, "40000", true,   false, Event::Click,       During::Nothing,     "Stop",  0,         true,  false, true,  nullptr},
    {"start, a word",                "Start", 12345,  false, "soon",  true,   false, Event::Click,       During::Nothing,     "Stop",  0,         true,  false, true,  nullptr},
    {"start, 0 minutes",             "Start", 12345,  false, "0",     true,   false, Event::Click,       During::Nothing,     "Stop",  0,         true,  false, true,  nullptr},
    {"start, blanks and a sign",     "Start", 12345,  false, " +7 ",  true,   false, Event::Click,       During::Nothing,     "Stop",  420000,    true,  false, true,  nullptr},
    {"start, a fraction",            "Start", 12345,  false, "1.5",   true,   false, Event::Click,       During::Nothing,     "Stop",  0,         true,  false, true,  nullptr},
    {"start, a sign alone",          "Start", 12345,  false, "-",     true,   false, Event::Click,       During::Nothing,     "Stop",  0,         true,  false, true,  nullptr},
    {"start, many digits",           "Start", 12345,  false, "99999999999999999999999", true, false, Event::Click, During::Nothing, "Stop", 0, true, false, true, nullptr},
    {"start, stop during the run",   "Start", 60000,  true,  "1",     true,   true,  Event::Click,       During::ClickStart,  "Start", 60000,     false, false, true,  nullptr},
    {"start, Stop Monitor in run",   "Start", 60000,  true,  "5",     true,   false, Event::Click,       During::StopMonitor, "Start", 60000,     false, false, true,  nullptr},
    {"caption Stop, click",          "Stop",  300000, true,  "1",     true,   false, Event::Click,       During::Nothing,     "Start", 300000,    false, false, false, nullptr},
    {"caption other, click",         "start", 300000, true,  "1",     true,   false, Event::Click,       During::Nothing,     "Start", 300000,    false, false, false, nullptr},
    {"Stop Monitor",                 "Start", 60000,  true,  "1",     true,   false, Event::StopMonitor, During::Nothing,     "Start", 60000,     false, false, false, nullptr},
    {"Stop Monitor, caption Stop",   "Stop",  300000, true,  "1",     true,   true,  Event::StopMonitor, During::Nothing,     "Start", 300000,    false, false, false, nullptr},
    {"Start Monitor, watch",         "Start", 12345,  false, "1",     true,   true,  Event::StartMonitor,During::Nothing,     "Start", 12345,     false, true,  false, kWatchMessage},
    {"Start Monitor, watch, Stop",   "Stop",  60000,  true,  "1",     true,   true,  Event::StartMonitor,During::Nothing,     "Stop",  60000,     true,  true,  false, kWatchMessage},
    {"Start Monitor, timer",         "Start", 60000,  false, "5",     true,   false, Event::StartMonitor,During::Nothing,     "Stop",  300000,    true,  false, false, nullptr},
    {"Start Monitor, a word",        "Start", 60000,  false, "x",     false,  false, Event::StartMonitor,During::Nothing,     "Stop",  0,         true,  false, false, nullptr},
    {"Start Monitor, minutes empty", "Start", 12345,  false, "",      true,   false, Event::StartMonitor,During::Nothing,     "Stop",  12345,     false, false, false, nullptr},
    {"tick",                         "Start", 50,     true,  "1",     true,   false, Event::Tick,        During::Nothing,     "Start", 50,        true,  false, true,  nullptr},
};
// clang-format on

struct State {
    std::string caption;
    int interval;
    bool armed;
};

State StateOf(const controllertest::ScriptedWindow& w) {
    return {w.Text(Control::cmdStart), w.TimerInterval(), w.TimerEnabled()};
}

class Monitor : public ControllerTest {};

TEST_F(Monitor, EveryTransition) {
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const Row& row = kRows[i];
        SCOPED_TRACE(row.name);
        messages_.clear();
        const std::string source = makeSource("row" + std::to_string(i) + "/source");
        const std::string destination = folder("row" + std::to_string(i) + "/destination");

        controller::MainController& c = newWindow();
        controllertest::ScriptedWindow& w = window();
        if (row.event != Event::None) {
            w.SetText(Control::cmdStart, row.caption);
            w.SetTimerInterval(row.interval);
            w.SetTimerEnabled(row.armed);
        }
        w.SetText(Control::txtMins, row.minutes);
        if (row.folders) {
            w.SetText(Control::txtSource, source);
            w.SetText(Control::txtDestination, destination);
        }
        if (row.watchMode)
            w.SetValue(Control::chkFolderChange, 1);

        std::optional<State> inWatch;
        bool choseDuringRun = false;
        onPendingEvents([&] {
            if (c.RunsInProgress() > 0 && !choseDuringRun) {
                choseDuringRun = true;
                if (row.during == During::ClickStart)
                    c.cmdStart_Click();
                else if (row.during == During::StopMonitor)
                    c.menuStop_Click();
            } else if (c.RunsInProgress() == 0 && FileDetect::WatchHandle > 0 && !inWatch) {
                inWatch = StateOf(w);
                FileDetect::StopWatching();
            }
        });

        switch (row.event) {
        case Event::None:
            break;
        case Event::Click:
            c.cmdStart_Click();
            break;
        case Event::StartMonitor:
            c.menuStart_Click();
            break;
        case Event::StopMonitor:
            c.menuStop_Click();
            break;
        case Event::Tick:
            ASSERT_TRUE(w.ticking());
            c.Timer1_Timer();
            break;
        }

        EXPECT_EQ(inWatch.has_value(), row.watch);
        const State after = inWatch.value_or(StateOf(w));
        EXPECT_EQ(after.caption, row.captionAfter);
        EXPECT_EQ(after.interval, row.intervalAfter);
        EXPECT_EQ(after.armed, row.armedAfter);
        EXPECT_EQ(BackedUp(destination), row.ran);
        EXPECT_EQ(w.status, row.ran ? "Complete." : "");
        if (row.message) {
            ASSERT_EQ(messages_.size(), 1u) << Joined(messages_);
            EXPECT_EQ(messages_[0].rfind(row.message, 0), 0u) << messages_[0];
        } else {
            EXPECT_TRUE(messages_.empty()) << Joined(messages_);
        }
        // Nothing was left watching.
        EXPECT_EQ(FileDetect::WatchHandle, 0);
    }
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
