/*
 * Startup tests that drive a window through the abstract Driver. Each one stores settings with
 * store, builds a window with newWindow, runs the load handler with load, and then checks the
 * controls, tray, timer, message boxes and start-with-login entry. Stored settings stay in place
 * across newWindow, so values stored before or after it are both read by the next load. Handlers
 * given to onPendingEvents are registered before load, and an empty handler replaces them once
 * load has returned.
 */
#include "SuiteSupport.h"

#include "ProductInfo.h"
#include "watch/FileDetect.h"

#include <gtest/gtest.h>

using controller::Control;

namespace behaviour {
namespace {

// Stores both folders and returns the destination.
std::string StoreFolders(Driver& d) {
    // Only the source gets files (top.txt and sub/inner.txt, through MakeSource). The destination
    // path is returned so callers can check it with BackedUp or Tree after the load.
    const std::string destination = d.folder("destination");
    d.store("Settings/txtSource", MakeSource(d, "source"));
    d.store("Settings/txtDestination", destination);
    return destination;
}

// A minimised window can still report visible(), so both conditions are needed for a window that
// is really on the screen.
bool ShownNormally(Driver& d) {
    return d.visible() && !d.minimized();
}

} // namespace

// With an empty store, load must fall back to defaults: empty folder boxes, unticked boxes, a
// shown window, the Start caption, and a timer armed at 60000.
void NothingStoredStartsNothing(Driver& d) {
    d.newWindow();
    d.load();

    EXPECT_EQ(d.text(Control::txtSource), "");
    EXPECT_EQ(d.text(Control::txtDestination), "");
    EXPECT_EQ(d.value(Control::chkFolderChange), 0);
    EXPECT_EQ(d.value(Control::chkStartwithWindows), 0);
    EXPECT_EQ(d.value(Control::Check1), 0);
    EXPECT_TRUE(ShownNormally(d));
    EXPECT_TRUE(d.trayIcon());
    EXPECT_EQ(d.trayTip(), std::string("Pellmora by ") + product::kSiteName);
    EXPECT_EQ(d.text(Control::cmdStart), "Start");
    EXPECT_TRUE(d.timerArmed());
    EXPECT_EQ(d.timerInterval(), 60000);
    // takeMessages also empties the queue, so an empty result means load raised no message box.
    const std::vector<std::string> messages = d.takeMessages();
    EXPECT_TRUE(messages.empty()) << Joined(messages);
    // Restoring what was not there stores nothing and touches no start-with-login entry.
    for (const char* key :
         {"Settings/txtSource", "Settings/txtDestination", "Settings/chkFolderChange", "start/hide",
          "start/autoboot", "config/auto"})
        EXPECT_EQ(d.stored(key), std::nullopt) << key;
    EXPECT_EQ(d.autoStartEntry(), AutoStartEntry::None);
}

// The stale entry is planted before load, so only the load itself can have turned it into
// AutoStartEntry::Current.
void AStoredAutobootWritesTheEntryAgain(Driver& d) {
    d.store("start/autoboot", "1");
    d.plantStaleAutoStartEntry();
    d.newWindow();
    d.load();

    EXPECT_EQ(d.value(Control::chkStartwithWindows), 1);
    EXPECT_EQ(d.stored("start/autoboot"), "1");
    // So the entry follows the program if it has moved.
    EXPECT_EQ(d.autoStartEntry(), AutoStartEntry::Current);
    EXPECT_EQ(d.text(Control::cmdStart), "Start"); // it starts no backup
}

void AutoTrueBacksUpDuringStartUpThenMonitorsByTheTimer(Driver& d) {
    d.newWindow();
    const std::string destination = StoreFolders(d);
    d.store("config/auto", "true");
    d.store("start/autoboot", "1");

    // Everything before the last step is in place when the first run begins.
    bool seenRun = false;
    // The handler runs on each batch of pending events. seenRun limits the checks to the first
    // batch in which a run is in progress, so they see the state at the moment backing up begins.
    d.onPendingEvents([&] {
        if (seenRun || d.runsInProgress() == 0)
            return;
        seenRun = true;
        EXPECT_TRUE(d.trayIcon());
        EXPECT_TRUE(ShownNormally(d));
        EXPECT_EQ(d.value(Control::chkStartwithWindows), 1);
        EXPECT_EQ(d.value(Control::Check1), 1);
        // rfind with position 0 only matches at the start, so this checks that the status begins
        // with "Backing up..." whatever progress text follows it.
        EXPECT_EQ(d.statusText().rfind("Backing up...", 0), 0u) << d.statusText();
    });
    d.load();
    // Replaces the handler with an empty one, so the checks above are no longer attached once load
    // has finished.
    d.onPendingEvents({});

    EXPECT_TRUE(seenRun);
    EXPECT_TRUE(BackedUp(destination));
    EXPECT_EQ(d.statusText(), "Complete.");
    EXPECT_EQ(d.stored("config/auto"), "true");
    EXPECT_EQ(d.text(Control::cmdStart), "Stop");
    EXPECT_EQ(d.timerInterval(), 60000);
    EXPECT_TRUE(d.timerArmed());
    const std::vector<std::string> messages = d.takeMessages();
    EXPECT_TRUE(messages.empty()) << Joined(messages);
}

void AutoTrueWithSomethingMissingShowsTheStartMessage(Driver& d) {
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
        d.newWindow();
        // Discards messages from earlier cases, so the comparison below sees only what this load
        // raised.
        d.takeMessages();
        const std::string destination = StoreFolders(d);
        // Overwrites the two folders that StoreFolders stored with empty texts. The destination
        // path is still kept for the Tree check.
        if (!c.folders) {
            d.store("Settings/txtSource", "");
            d.store("Settings/txtDestination", "");
        }
        // Emptied before load, so the minutes box is empty when auto start is read.
        if (!c.minutes)
            d.setText(Control::txtMins, "");
        d.store("config/auto", "true");
        d.load();

        EXPECT_EQ(d.takeMessages(), std::vector<std::string>{c.message});
        EXPECT_EQ(d.text(Control::cmdStart), "Stop");
        EXPECT_EQ(d.value(Control::Check1), 1);
        // Nothing may have been copied, even though Check1 is ticked and the caption reads Stop.
        EXPECT_TRUE(Tree(destination).empty());
        EXPECT_EQ(d.timerInterval(), 60000); // as the window was made
        EXPECT_TRUE(d.timerArmed());
    }
}

void AutoTrueWithFolderChangeStaysInTheWatch(Driver& d) {
    d.newWindow();
    d.takeMessages();
    const std::string destination = StoreFolders(d);
    d.store("Settings/chkFolderChange", "1");
    d.store("config/auto", "true");

    bool watched = false;
    d.onPendingEvents([&] {
        // Waits until a watch handle is open and no run is in progress. At that point the start-up
        // backup has finished and watching has begun. stopMonitor then ends the watch, which is
        // why the caption reads Start at the end.
        if (watched || FileDetect::WatchHandle <= 0 || d.runsInProgress() > 0)
            return;
        watched = true;
        EXPECT_TRUE(BackedUp(destination));
        EXPECT_EQ(d.text(Control::cmdStart), "Stop");
        EXPECT_EQ(d.value(Control::chkFolderChange), 1);
        EXPECT_FALSE(d.enabled(Control::txtMins));
        d.stopMonitor();
    });
    d.load();
    d.onPendingEvents({});

    EXPECT_TRUE(watched);
    const std::vector<std::string> messages = d.takeMessages();
    ASSERT_EQ(messages.size(), 1u) << Joined(messages);
    // The only message must begin with kWatchMessage; the folder name after that prefix is not
    // checked.
    EXPECT_EQ(messages[0].rfind(kWatchMessage, 0), 0u) << messages[0];
    EXPECT_EQ(d.text(Control::cmdStart), "Start");
}

void AutoMustBeExactlyTrue(Driver& d) {
    // Only the exact text "true" turns auto start on. A different case, a trailing space, "1",
    // "false" or an empty text all leave Check1 at 0, copy nothing, and keep the stored text as it
    // was.
    for (const char* stored : {"True", "TRUE", "true ", "1", "false", ""}) {
        SCOPED_TRACE(stored);
        d.newWindow();
        const std::string destination = StoreFolders(d);
        d.store("config/auto", stored);
        d.load();
        EXPECT_EQ(d.value(Control::Check1), 0);
        EXPECT_EQ(d.text(Control::cmdStart), "Start");
        EXPECT_TRUE(Tree(destination).empty());
        EXPECT_EQ(d.stored("config/auto"), stored);
    }
}

// Each front end runs the choices it can give: the Qt tests have no tray, the scripted and
// the Win32 window (through a stand-in shell) run with a tray and without.
void AStoredHideFlagHidesOrWithoutATrayMinimises(Driver& d) {
    d.store("start/hide", "1");
    // The hide flag is stored once before the loop and is read again by each new window.
    for (const bool tray : d.trayChoices()) {
        SCOPED_TRACE(tray ? "with a tray" : "without a tray");
        d.newWindow();
        d.setTrayAvailable(tray);
        d.load();
        // Without a tray, hiding would leave no way back to the window.
        EXPECT_EQ(d.visible(), !tray);
        EXPECT_EQ(d.minimized(), !tray);
        EXPECT_TRUE(d.trayIcon());
    }
}

// Each row stores three texts and gives the values load must show for them. For example, the row "
// 2 ", " -1 ", "2" ticks chkFolderChange with value 2, which greys txtMins. It also hides the
// window and gives chkStartwithWindows the value 2. By contrast, "3", "1.0" and "1e0" read as 0
// here.
void StoredTextsThatDoNotConvertCountAsUntickedAndNotHidden(Driver& d) {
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
    for (const bool tray : d.trayChoices()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.folderChange) + " / " + c.hide + " / " + c.autoboot +
                         (tray ? ", with a tray" : ", without a tray"));
            // Stored before newWindow in each case, overwriting the texts of the previous case.
            d.store("Settings/chkFolderChange", c.folderChange);
            d.store("start/hide", c.hide);
            d.store("start/autoboot", c.autoboot);
            d.newWindow();
            d.setTrayAvailable(tray);
            d.load();
            EXPECT_EQ(d.value(Control::chkFolderChange), c.folderChangeValue);
            // txtMins stays enabled only when chkFolderChange reads 0.
            EXPECT_EQ(d.enabled(Control::txtMins), c.folderChangeValue == 0);
            EXPECT_EQ(ShownNormally(d), !c.hidden);
            // A hidden window without a tray stays visible but minimised, so visible() is false
            // only when hidden with a tray.
            EXPECT_EQ(d.visible(), !c.hidden || !tray);
            EXPECT_EQ(d.value(Control::chkStartwithWindows), c.autobootValue);
            // A greyed box neither adds nor parks the start-with-login entry.
            EXPECT_EQ(d.autoStartEntry(), AutoStartEntry::None);
            EXPECT_EQ(d.text(Control::cmdStart), "Start");
        }
    }
}

} // namespace behaviour
