/*
 * Runs the Start/Stop table against any front end through the Driver. Each row gets a fresh window
 * and folders of its own, and sets the caption, the timer, the minutes text and the watch box. It
 * then fires one event and checks the caption, the period, the armed state, whether a backup ran,
 * the status text and the message boxes. A pending-event handler is installed before the event and
 * cleared after it. It acts once while a run is in progress, or snapshots the state once a watch
 * sits idle and then ends the watch so the event can finish. The second test checks the warning
 * for minutes that give no period.
 */
#include "SuiteSupport.h"

#include "watch/FileDetect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

using controller::Control;
namespace fs = std::filesystem;

namespace behaviour {
namespace {

// The one action a row fires; None leaves the window as newly made.
enum class Event { None, Click, StartMonitor, StopMonitor, Tick };
// What the handler does at the first pending-event point where a run is in progress.
enum class During { Nothing, ClickStart, StopMonitor };

struct Row {
    const char* name;
    // Before.
    const char* caption;
    // Timer period in milliseconds before the event; with armed, it is applied only when the event
    // is not None.
    int interval;
    bool armed;
    // Text for the minutes box. The expected periods are minutes times 60000: "5" gives 300000, "
    // +7 " gives 420000 and "546" gives 32760000. "547", "0", "1.5", "-", a word or too many
    // digits give 0.
    const char* minutes;
    // Whether the source and destination boxes are filled; watchMode clicks the folder-change box.
    bool folders;
    bool watchMode;
    // What happens, and what is chosen at the run's first pending-event point.
    Event event;
    During during;
    // After; for a watch, while it is in progress.
    const char* captionAfter;
    int intervalAfter;
    bool armedAfter;
    // True when a watch was open while no run was in progress; the after-fields then describe that
    // moment, not the end.
    bool watch;
    bool ran;
    // Expected start of the only message box, or nullptr when none may appear.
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
    // The three values each row compares afterwards.
    std::string caption;
    int interval;
    bool armed;
};

State StateOf(Driver& d) {
    return {d.text(Control::cmdStart), d.timerInterval(), d.timerArmed()};
}

} // namespace

void EveryTransition(Driver& driver) {
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const Row& row = kRows[i];
        SCOPED_TRACE(row.name);
        // Folders are named by row index, so BackedUp sees only this row's copy.
        const std::string source = driver.folder("row" + std::to_string(i) + "/source");
        const std::string destination = driver.folder("row" + std::to_string(i) + "/destination");
        Write(PathOf(source) / "top.txt", "top");
        Write(PathOf(source) / "sub" / "inner.txt", "inner");

        driver.newWindow();
        // Drops messages left from earlier rows or from making the window.
        driver.takeMessages();
        if (row.event != Event::None) {
            driver.setText(Control::cmdStart, row.caption);
            driver.setTimer(row.interval, row.armed);
        }
        driver.setText(Control::txtMins, row.minutes);
        if (row.folders) {
            driver.setText(Control::txtSource, source);
            driver.setText(Control::txtDestination, destination);
        }
        if (row.watchMode)
            driver.clickBox(Control::chkFolderChange);

        // inWatch holds the snapshot. choseDuringRun keeps the During action to the first point
        // with a run in progress.
        std::optional<State> inWatch;
        bool choseDuringRun = false;
        driver.onPendingEvents([&] {
            if (driver.runsInProgress() > 0 && !choseDuringRun) {
                choseDuringRun = true;
                if (row.during == During::ClickStart)
                    driver.clickStart();
                else if (row.during == During::StopMonitor)
                    driver.stopMonitor();
            } else if (driver.runsInProgress() == 0 && FileDetect::WatchHandle > 0 && !inWatch) {
                // The snapshot is taken only at the first idle watch point. Stopping the watch
                // then lets the event's call return, with the state the watch left.
                inWatch = StateOf(driver);
                FileDetect::StopWatching();
            }
        });

        switch (row.event) {
        case Event::None:
            break;
        case Event::Click:
            driver.clickStart();
            break;
        case Event::StartMonitor:
            driver.startMonitor();
            break;
        case Event::StopMonitor:
            driver.stopMonitor();
            break;
        case Event::Tick:
            // Lets Timer1 tick until the destination holds a backup; false if that never happened.
            EXPECT_TRUE(driver.tick([&] { return BackedUp(destination); }));
            break;
        }
        // Clears the handler so it cannot fire in later rows or tests.
        driver.onPendingEvents({});

        EXPECT_EQ(inWatch.has_value(), row.watch);
        // Without a watch, the state at the end is compared.
        const State after = inWatch.value_or(StateOf(driver));
        EXPECT_EQ(after.caption, row.captionAfter);
        EXPECT_EQ(after.interval, row.intervalAfter);
        EXPECT_EQ(after.armed, row.armedAfter);
        EXPECT_EQ(BackedUp(destination), row.ran);
        // A timer armed without a period never ticks: the status says so.
        std::string status = row.ran ? "Complete." : "";
        if (row.armedAfter && row.intervalAfter <= 0 && !row.watch) {
            const std::string never = std::string("Backups will not repeat: \"") + row.minutes +
                                      "\" is not a number of minutes from 1 to 546.";
            status = row.ran ? status + " " + never : never;
        }
        EXPECT_EQ(driver.statusText(), status);
        const std::vector<std::string> messages = driver.takeMessages();
        if (row.message) {
            ASSERT_EQ(messages.size(), 1u) << Joined(messages);
            // rfind at position 0 returns 0 only when the message begins with the expected text.
            EXPECT_EQ(messages[0].rfind(row.message, 0), 0u) << messages[0];
        } else {
            EXPECT_TRUE(messages.empty()) << Joined(messages);
        }
        // Nothing was left watching.
        EXPECT_EQ(FileDetect::WatchHandle, 0);
    }
}

// The tray's tip says it too, for a window that is hidden; the last run's outcome stays.
void AMinutesTextWithNoPeriodSaysBackupsWillNotRepeat(Driver& d) {
    d.newWindow();
    d.load();
    d.setText(Control::txtSource, MakeSource(d, "source"));
    d.setText(Control::txtDestination, d.folder("destination"));
    d.setText(Control::txtMins, "abc");
    d.clickStart();
    EXPECT_EQ(d.statusText(), "Complete. Backups will not repeat: \"abc\" is not a number of "
                              "minutes from 1 to 546.");
    // The tip can only be read once the tray icon exists; its repeat line is checked, not the
    // whole tip.
    ASSERT_TRUE(d.trayIcon());
    EXPECT_NE(d.trayTip().find("\nBackups will not repeat."), std::string::npos) << d.trayTip();
    // "abc" leaves the period at 0, so the timer never fires.
    EXPECT_EQ(d.timerInterval(), 0);
}

} // namespace behaviour
