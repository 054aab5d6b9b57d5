// The load sequence: tray icon, folders and options restored from the settings store, the
// window shown or hidden, and a backup started by itself when so stored.
#include "ControllerTestSupport.h"

#include "ProductInfo.h"
#include "watch/FileDetect.h"

using controller::Control;
using controllertest::ControllerTest;
using controllertest::Joined;

namespace {

// The start messages compared whole against messages_ when auto-start finds the minutes box empty
// or a folder missing.
const char kMinutesMessage[] =
    "You must enter the amount of minutes before backup. Suggested Value is 1.";
const char kFoldersMessage[] = "You must enter a Source Directory and Destination Directory!";

class Startup : public ControllerTest {
  protected:
    // Stores both folders and returns the destination.
    std::string storeFolders() {
        // Keys are stored as "section/name"; the destination is returned so a test can check
        // whether anything was backed up into it.
        settings_.entries["Settings/txtSource"] = makeSource("source");
        settings_.entries["Settings/txtDestination"] = folder("destination");
        return settings_.entries["Settings/txtDestination"];
    }
    // The same test as the window's OnScreen: visible and not minimised.
    bool shownNormally() { return window().visible && !window().minimized; }
};

// With an empty store, Form_Load leaves both folders blank and every option unticked, shows the
// window, adds the tray icon and arms the timer.
TEST_F(Startup, NothingStoredStartsNothing) {
    controller().Form_Load();
    const controllertest::ScriptedWindow& w = window();

    EXPECT_EQ(w.Text(Control::txtSource), "");
    EXPECT_EQ(w.Text(Control::txtDestination), "");
    EXPECT_EQ(w.Value(Control::chkFolderChange), 0);
    EXPECT_EQ(w.Value(Control::chkStartwithWindows), 0);
    EXPECT_EQ(w.Value(Control::Check1), 0);
    EXPECT_TRUE(shownNormally());
    EXPECT_TRUE(w.trayIcon);
    EXPECT_EQ(w.trayTip, std::string("Pellmora by ") + product::kSiteName);
    EXPECT_EQ(w.Text(Control::cmdStart), "Start");
    EXPECT_TRUE(w.ticking());
    // 60000 ms comes from the "1" minute the window is made with.
    EXPECT_EQ(w.TimerInterval(), 60000);
    EXPECT_TRUE(messages_.empty()) << Joined(messages_);
    // Restoring what was not there stores nothing and touches no start-with-login entry.
    EXPECT_TRUE(settings_.entries.empty());
    EXPECT_TRUE(settings_.autoStart.empty());
}

TEST_F(Startup, AStoredAutobootWritesTheEntryAgain) {
    settings_.entries["start/autoboot"] = "1";
    controller().Form_Load();

    EXPECT_EQ(window().Value(Control::chkStartwithWindows), 1);
    EXPECT_EQ(settings_.entries["start/autoboot"], "1");
    // So the entry follows the executable if it has moved.
    EXPECT_EQ(settings_.autoStart, std::vector<std::string>{"enable"});
    EXPECT_EQ(window().Text(Control::cmdStart), "Start"); // it starts no backup
}

// Stored auto "true" makes Form_Load itself run a backup, then keeps watching by the timer, with
// the start button reading "Stop".
TEST_F(Startup, AutoTrueBacksUpDuringStartUpThenMonitorsByTheTimer) {
    const std::string destination = storeFolders();
    settings_.entries["config/auto"] = "true";
    settings_.entries["start/autoboot"] = "1";
    controller::MainController& c = controller();
    const controllertest::ScriptedWindow& w = window();

    // Everything before the last step is in place when the first run begins.
    bool seenRun = false;
    // The hook runs while events are pending; a run in progress means Form_Load has reached its
    // last step, so the earlier steps are checked here.
    onPendingEvents([&] {
        // seenRun keeps the checks to the first call that sees a run.
        if (seenRun || c.RunsInProgress() == 0)
            return;
        seenRun = true;
        EXPECT_TRUE(w.trayIcon);
        EXPECT_TRUE(shownNormally());
        EXPECT_EQ(w.Value(Control::chkStartwithWindows), 1);
        EXPECT_EQ(w.Value(Control::Check1), 1);
        // rfind with position 0 returns 0 only when the status begins with this text.
        EXPECT_EQ(w.status.rfind("Backing up...", 0), 0u) << w.status;
    });
    c.Form_Load();

    EXPECT_TRUE(seenRun);
    EXPECT_TRUE(BackedUp(destination));
    EXPECT_EQ(w.status, "Complete.");
    // Restoring the auto flag does not rewrite the stored text.
    EXPECT_EQ(settings_.entries["config/auto"], "true");
    EXPECT_EQ(w.Text(Control::cmdStart), "Stop");
    EXPECT_EQ(w.TimerInterval(), 60000);
    EXPECT_TRUE(w.ticking());
    EXPECT_TRUE(messages_.empty()) << Joined(messages_);
}

// Each case leaves one thing missing; the start still goes ahead, as the "Stop" caption and ticked
// box show, but the message is shown and nothing is copied.
TEST_F(Startup, AutoTrueWithSomethingMissingShowsTheStartMessage) {
    const struct {
        const char* name;
        bool folders;
        bool minutes;
        const char* message;
    } cases[] = {
        {"empty minutes box", true, false, kMinutesMessage},
        {"no folders stored", false, true, kFoldersMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        // The store is cleared and a new window made for each case, so one case's settings cannot
        // reach the next.
        settings_.entries.clear();
        controller::MainController& started = newWindow();
        const std::string destination = storeFolders();
        if (!c.folders) {
            // Empty stored folders count as missing, the same as nothing stored.
            settings_.entries["Settings/txtSource"] = "";
            settings_.entries["Settings/txtDestination"] = "";
        }
        if (!c.minutes)
            window().SetText(Control::txtMins, "");
        settings_.entries["config/auto"] = "true";
        started.Form_Load();

        EXPECT_EQ(messages_, std::vector<std::string>{c.message});
        EXPECT_EQ(window().Text(Control::cmdStart), "Stop");
        EXPECT_EQ(window().Value(Control::Check1), 1);
        EXPECT_TRUE(Tree(destination).empty());
        EXPECT_EQ(window().TimerInterval(), 60000); // as the window was made
        EXPECT_TRUE(window().ticking());
    }
}

// With folder change ticked, auto-start backs up once and then watches the source folder instead
// of waiting for the timer.
TEST_F(Startup, AutoTrueWithFolderChangeStaysInTheWatch) {
    const std::string destination = storeFolders();
    settings_.entries["Settings/chkFolderChange"] = "1";
    settings_.entries["config/auto"] = "true";
    controller::MainController& c = controller();
    const controllertest::ScriptedWindow& w = window();

    bool watched = false;
    // The checks run at the first pending-events call that sees an open watch handle and no run in
    // progress.
    onPendingEvents([&] {
        if (watched || FileDetect::WatchHandle <= 0 || c.RunsInProgress() > 0)
            return;
        watched = true;
        EXPECT_TRUE(BackedUp(destination));
        EXPECT_EQ(w.Text(Control::cmdStart), "Stop");
        EXPECT_EQ(w.Value(Control::chkFolderChange), 1);
        EXPECT_FALSE(w.enabled(Control::txtMins));
        // Stopping from the tray menu ends the watch; afterwards the button reads "Start" again.
        c.menuStop_Click();
    });
    c.Form_Load();

    EXPECT_TRUE(watched);
    ASSERT_EQ(messages_.size(), 1u);
    // The only message is the notice that the watch has begun.
    EXPECT_EQ(messages_[0].rfind("Beginning watching of folder ", 0), 0u) << messages_[0];
    EXPECT_EQ(w.Text(Control::cmdStart), "Start");
}

// Only the exact text "true" starts a backup: other letter cases, a trailing blank, "1", "false"
// and "" leave Check1 unticked, and the stored text is not rewritten.
TEST_F(Startup, AutoMustBeExactlyTrue) {
    for (const char* stored : {"True", "TRUE", "true ", "1", "false", ""}) {
        SCOPED_TRACE(stored);
        controller::MainController& c = newWindow();
        const std::string destination = storeFolders();
        settings_.entries["config/auto"] = stored;
        c.Form_Load();
        EXPECT_EQ(window().Value(Control::Check1), 0);
        EXPECT_EQ(window().Text(Control::cmdStart), "Start");
        EXPECT_TRUE(Tree(destination).empty());
        EXPECT_EQ(settings_.entries["config/auto"], stored);
    }
}

// The hide flag is stored once and read by a new window in each case.
TEST_F(Startup, AStoredHideFlagHidesOrWithoutATrayMinimises) {
    settings_.entries["start/hide"] = "1";
    for (const bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "with a tray" : "without a tray");
        controller::MainController& c = newWindow();
        // trayAvailable is set before Form_Load, which reads it when choosing to hide or to
        // minimise.
        window().trayAvailable = tray;
        c.Form_Load();
        // Without a tray, hiding would leave no way back to the window.
        EXPECT_EQ(window().visible, !tray);
        EXPECT_EQ(window().minimized, !tray);
        EXPECT_TRUE(window().trayIcon);
    }
}

// The rows show texts read as whole integers with blanks allowed: " 2 " gives the greyed 2 and "
// -1 " hides, while "abc", "1.0", "1e0" and "" count as 0; "3" and "-1" are integers but outside 0
// to 2, which the window drops, leaving 0.
TEST_F(Startup, StoredTextsThatDoNotConvertCountAsUntickedAndNotHidden) {
    const struct {
        const char* folderChange;
        const char* hide;
        const char* autoboot;
        int folderChangeValue;
        bool hidden;
        int autobootValue;
    } cases[] = {
        {"abc", "yes", "on", 0, false, 0}, {"3", "0", "-1", 0, false, 0},
        {" 2 ", " -1 ", "2", 2, true, 2},  {"1.0", "0.5", "1e0", 0, false, 0},
        {"", "", "", 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folderChange) + " / " + c.hide + " / " + c.autoboot);
        settings_.entries = {{"Settings/chkFolderChange", c.folderChange},
                             {"start/hide", c.hide},
                             {"start/autoboot", c.autoboot}};
        settings_.autoStart.clear();
        controller::MainController& started = newWindow();
        started.Form_Load();
        const controllertest::ScriptedWindow& w = window();
        EXPECT_EQ(w.Value(Control::chkFolderChange), c.folderChangeValue);
        // The minutes box is enabled only while folder change is 0, so the greyed 2 disables it
        // too.
        EXPECT_EQ(w.enabled(Control::txtMins), c.folderChangeValue == 0);
        EXPECT_EQ(w.visible, !c.hidden);
        EXPECT_EQ(w.Value(Control::chkStartwithWindows), c.autobootValue);
        // A greyed box neither adds nor parks the start-with-login entry.
        EXPECT_TRUE(settings_.autoStart.empty()) << Joined(settings_.autoStart);
        EXPECT_EQ(w.Text(Control::cmdStart), "Start");
    }
}

} // namespace
