#pragma once

#include "controller/Window.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The main window's behaviour, written once and run against every front end (the scripted
// window, the Qt window, the Win32 window) through a small driver that does what a user
// does on that front end's own controls and reads back what that front end shows.
namespace behaviour {

// The tray's reports, as the mouse messages the shell sends.
enum class TrayReport {
    Move = 0x200,
    LeftDown = 0x201,
    LeftUp = 0x202,
    DoubleClick = 0x203,
    RightDown = 0x204,
    RightUp = 0x205,
    MiddleDown = 0x207,
    BalloonClick = 0x405,
};

// Where the start-with-login entry stands: none, one naming another program path, one
// naming this program, or one put aside by unticking the box.
enum class AutoStartEntry { None, Stale, Current, Parked };

// The three ways out of the program.
enum class Way { ExitButton, TrayExit, CloseBox };

class Driver {
  public:
    virtual ~Driver() = default;

    // A new window with its behaviour, as the program makes them; the one before goes.
    // The settings store stays.
    virtual void newWindow() = 0;
    // Start-up: what the program does once the window is made.
    virtual void load() = 0;

    // The window's state, read and set on its controls and its Timer1. Setting a text or a
    // value raises the control's event as the program's own code does.
    virtual void setText(controller::Control control, const std::string& text) = 0;
    virtual std::string text(controller::Control control) = 0;
    // The user types `keys` at the end of a text box; a '\b' rubs out the character before.
    virtual void type(controller::Control box, const std::string& keys) = 0;
    // The user clicks a check box: an unticked or greyed box is ticked, a ticked one unticked.
    virtual void clickBox(controller::Control box) = 0;
    virtual void setValue(controller::Control box, int value) = 0;
    virtual int value(controller::Control box) = 0;
    virtual bool enabled(controller::Control control) = 0;
    virtual void setTimer(int interval, bool armed) = 0;
    virtual int timerInterval() = 0;
    virtual bool timerArmed() = 0;
    virtual int runsInProgress() = 0;

    // The user's actions, on the front end's own controls.
    virtual void clickStart() = 0;
    virtual void startMonitor() = 0;
    virtual void stopMonitor() = 0;
    // Lets Timer1 tick, as armed, until `done` holds; false when it never did.
    virtual bool tick(const std::function<bool()>& done) = 0;
    // One tick of Timer1 now, armed or not.
    virtual void tickNow() = 0;
    // One beat of the window's own one-second clock (the one the status bar's time follows).
    virtual void clockBeat() = 0;
    // Why the last run walked both trees whole rather than following the change journal;
    // empty when it followed the journal.
    virtual std::string lastFullWalkReason() = 0;
    virtual void clickHide() = 0;
    // The user presses the "..." beside a folder box and picks `answer` in the folder
    // dialog, or cancels it (nullopt).
    virtual void pickFolder(controller::Control box, const std::optional<std::string>& answer) = 0;
    // The user presses the "..." beside a folder box and presses OK at once, taking the
    // folder the dialog opened at; false where the front end has no folder dialog.
    virtual bool pickWhereTheDialogOpens(controller::Control box) = 0;
    // The user's home folder, as this front end finds it.
    virtual std::string homeFolder() = 0;
    virtual void menuShow() = 0;
    virtual void menuHide() = 0;
    // The program was started again on this desktop.
    virtual void anotherStart() = 0;
    // Leaves by `way`; the program may end inside.
    virtual void leave(Way way) = 0;
    // Opens Help and About beside the main window, as their buttons do; false where the
    // front end has no such windows.
    virtual bool openHelpAndAbout() = 0;
    // Closes the main window by its close box from inside the front end's event loop, and
    // runs the loop: whether it ended, and the program with it, within a few seconds.
    virtual bool closeInTheEventLoop() = 0;

    // The window on the screen.
    virtual bool visible() = 0;
    virtual bool minimized() = 0;
    // Hides, minimises or shows the window as the user would have left it.
    virtual void place(bool visible, bool minimized) = 0;
    // Whether the window came to the front since the last call; nullopt where the front
    // end cannot tell.
    virtual std::optional<bool> cameToFront() = 0;

    // The tray. The choices of "is there a tray" this front end can run with.
    virtual std::vector<bool> trayChoices() = 0;
    virtual void setTrayAvailable(bool available) = 0;
    // Whether the window has its icon in the tray (asked for and not removed), and its tip.
    virtual bool trayIcon() = 0;
    virtual std::string trayTip() = 0;
    // Delivers a report from the tray icon; false when this front end's tray never sends it.
    virtual bool trayReport(TrayReport report) = 0;
    // Sets the screen's twips per pixel the reports arrive in; false where the front end
    // takes it from the screen.
    virtual bool setTwipsPerPixel(double twips) = 0;
    // Whether the tray menu opened since the last call (closed again if it did).
    virtual bool trayMenuOpened() = 0;

    // The settings store, by "Settings/<control>", "start/hide", "start/autoboot" and
    // "config/auto"; nullopt for an entry not stored.
    virtual void store(const std::string& key, const std::string& text) = 0;
    virtual std::optional<std::string> stored(const std::string& key) = 0;
    // The start-with-login entry; a stale one is one a program elsewhere wrote.
    virtual void plantStaleAutoStartEntry() = 0;
    virtual AutoStartEntry autoStartEntry() = 0;

    // What the first panel of the status bar shows, and the items not copied beside it,
    // one a line, as the user reads them.
    virtual std::string statusText() = 0;
    virtual std::string notCopied() = 0;
    // The notifications raised so far, each its title and text on lines of their own, and
    // the user's click on one.
    virtual std::vector<std::string> notifications() = 0;
    virtual void clickNotification() = 0;
    // Whether the list of the items not copied is open in a window of its own.
    virtual bool failureListOpen() = 0;
    // The tray menu's "Restore...", and whether the restore window is open.
    virtual void menuRestore() = 0;
    virtual bool restoreWindowOpen() = 0;
    // In the open restore window, with the keyboard alone: chooses the run `runsBack` below
    // the newest, the first of its rows (the whole tree) and "Restore in Place...", and
    // answers its question with yes. Returns once the restore has ended, with the question
    // asked; nullopt where the front end draws no restore window.
    virtual std::optional<std::string> restoreTreeInPlaceByKeyboard(int runsBack) = 0;
    // The message boxes shown since the last call.
    virtual std::vector<std::string> takeMessages() = 0;
    // Runs `handler` at every pending-event point of the engine and the watcher.
    virtual void onPendingEvents(std::function<void()> handler) = 0;
    // A folder of this test's own, made when missing; removed with the test. Where a death
    // test's child is a new run of the program, it names the parent's folder.
    virtual std::string folder(const std::string& relative) = 0;
};

// What the window says when the program ends: a front end's EndProgram writes it on
// standard error, so that a death test can see what was left behind.
std::string EndedLine(bool trayIcon, bool watching, bool timerArmed);

// Every transition of Start, Stop, Start Monitor, Stop Monitor and a tick, with the
// handlers that run nested inside a run, and what the status bar and message boxes say.
void EveryTransition(Driver& driver);

// Start-up: the tray icon, folders and options restored from the settings store, the window
// shown or hidden, and a backup started by itself when so stored.
void NothingStoredStartsNothing(Driver& driver);
void AStoredAutobootWritesTheEntryAgain(Driver& driver);
void AutoTrueBacksUpDuringStartUpThenMonitorsByTheTimer(Driver& driver);
void AutoTrueWithSomethingMissingShowsTheStartMessage(Driver& driver);
void AutoTrueWithFolderChangeStaysInTheWatch(Driver& driver);
void AutoMustBeExactlyTrue(Driver& driver);
void AStoredHideFlagHidesOrWithoutATrayMinimises(Driver& driver);
void StoredTextsThatDoNotConvertCountAsUntickedAndNotHidden(Driver& driver);

// The tray: its reports, its menu's Show and Hide, the Hide button, another start.
void ADoubleClickRestoresAndOnlyARightButtonReleaseOpensTheMenu(Driver& driver);
void HideHidesOrWithoutATrayMinimisesAndOnlyTheButtonStoresTheFlag(Driver& driver);
void AnotherStartBringsTheWindowBackAndKeepsTheStoredHideFlag(Driver& driver);

// The option boxes and the minutes box: what each stores, and what it locks.
void TheFolderChangeBoxStoresItsValueAndLocksTheMinutes(Driver& driver);
void SettingABoxToTheValueItHasRaisesNothingAndOtherValuesAreRefused(Driver& driver);
void MinutesAreStoredOnEveryChangeUnchecked(Driver& driver);
void StartBackupAutomaticallyStoresTrueOnlyWhenTicked(Driver& driver);
void StartWithLoginStoresItsValueAndAddsOrParksTheEntry(Driver& driver);
void APickedFolderGoesIntoItsBoxAndIsStoredAndACancelChangesNothing(Driver& driver);
void TheFolderDialogOpensAtTheFolderInTheBoxOrElseAtHome(Driver& driver);

// Handlers that run nested inside a run or a watch, as the event loop delivers them at the
// run's pending-event points.
void ATickDuringAWatchRunsWholeAndAClickThenStopsTheWatch(Driver& driver);
void AStartDuringATicksRunCompletesBeforeTheTicksRunGoesOn(Driver& driver);
void AButtonClickDuringAMenuWatchStartsAWholeStartInsideIt(Driver& driver);

// Leaving by the Exit button, the tray's Exit and the close box (death tests).
void LeavingDuringACopyEndsTheProgramWithNoTemporaryFileLeft(Driver& driver);
void LeavingDuringAWatchStopsItAndEndsTheProgram(Driver& driver);
void TheCloseBoxWithNothingUnderWayUnloadsOnce(Driver& driver);
void TheCloseBoxEndsTheProgramThoughHelpAndAboutAreOpen(Driver& driver);

// What the first status panel says, and what a window off the screen tells instead.
void ItemsNotCopiedAreCountedAndListedUntilARunCopiesThem(Driver& driver);
void TheListShowsThirtyAndCountsTheRest(Driver& driver);
void ATickWithAFolderTextEmptyFindsNothingToCopy(Driver& driver);
void AHiddenWindowNotifiesOncePerChangeOfStateAndTheClickShowsTheList(Driver& driver);
void AStopDuringARunSaysTheRunIsFinishing(Driver& driver);
void AMinutesTextWithNoPeriodSaysBackupsWillNotRepeat(Driver& driver);

// Kept versions: the alarm when a run replaced many files, and the restore window.
void AMassChangeRaisesOneAlarmWhoseClickOpensTheRestoreWindow(Driver& driver);
void TheRestoreWindowByKeyboardBringsTheTreeBackAsItWas(Driver& driver);

// Between ticks the window's clock reads the changes the system reports, so that a tree
// busier than the system's queue of unread changes is still compared folder by folder.
void TheClockKeepsABusyTreeFromAWalkOfEverything(Driver& driver);

} // namespace behaviour

// Every case of the suite as a test of `Fixture`, whose driver() gives its front end's
// driver: one list, so no front end leaves a case out.
#define PELLMORA_BEHAVIOUR_TEST(Fixture, Case)                                                     \
    TEST_F(Fixture, Case) {                                                                        \
        behaviour::Case(driver());                                                                 \
    }
#define PELLMORA_BEHAVIOUR_TESTS(Fixture)                                                          \
    PELLMORA_BEHAVIOUR_TEST(Fixture, EveryTransition)                                              \
    PELLMORA_BEHAVIOUR_TEST(Fixture, NothingStoredStartsNothing)                                   \
    PELLMORA_BEHAVIOUR_TEST(Fixture, AStoredAutobootWritesTheEntryAgain)                           \
    PELLMORA_BEHAVIOUR_TEST(Fixture, AutoTrueBacksUpDuringStartUpThenMonitorsByTheTimer)           \
    PELLMORA_BEHAVIOUR_TEST(Fixture, AutoTrueWithSomethingMissingShowsTheStartMessage)             \
    PELLMORA_BEHAVIOUR_TEST(Fixture, AutoTrueWithFolderChangeStaysInTheWatch)                      \
    PELLMORA_BEHAVIOUR_TEST(Fixture, AutoMustBeExactlyTrue)                                        \
    PELLMORA_BEHAVIOUR_TEST(Fixture, AStoredHideFlagHidesOrWithoutATrayMinimises)                  \
    PELLMORA_BEHAVIOUR_TEST(Fixture, StoredTextsThatDoNotConvertCountAsUntickedAndNotHidden)       \
    PELLMORA_BEHAVIOUR_TEST(Fixture, ADoubleClickRestoresAndOnlyARightButtonReleaseOpensTheMenu)   \
    PELLMORA_BEHAVIOUR_TEST(Fixture,                                                               \
                            HideHidesOrWithoutATrayMinimisesAndOnlyTheButtonStoresTheFlag)         \
    PELLMORA_BEHAVIOUR_TEST(Fixture, AnotherStartBringsTheWindowBackAndKeepsTheStoredHideFlag)     \
    PELLMORA_BEHAVIOUR_TEST(Fixture, TheFolderChangeBoxStoresItsValueAndLocksTheMinutes)           \
    PELLMORA_BEHAVIOUR_TEST(Fixture,                                                               \
                            SettingABoxToTheValueItHasRaisesNothingAndOtherValuesAreRefused)       \
    PELLMORA_BEHAVIOUR_TEST(Fixture, MinutesAreStoredOnEveryChangeUnchecked)                       \
    PELLMORA_BEHAVIOUR_TEST(Fixture, StartBackupAutomaticallyStoresTrueOnlyWhenTicked)             \
    PELLMORA_BEHAVIOUR_TEST(Fixture, StartWithLoginStoresItsValueAndAddsOrParksTheEntry)           \
    PELLMORA_BEHAVIOUR_TEST(Fixture,                                                               \
                            APickedFolderGoesIntoItsBoxAndIsStoredAndACancelChangesNothing)        \
    PELLMORA_BEHAVIOUR_TEST(Fixture, TheFolderDialogOpensAtTheFolderInTheBoxOrElseAtHome)          \
    PELLMORA_BEHAVIOUR_TEST(Fixture, ATickDuringAWatchRunsWholeAndAClickThenStopsTheWatch)         \
    PELLMORA_BEHAVIOUR_TEST(Fixture, AStartDuringATicksRunCompletesBeforeTheTicksRunGoesOn)        \
    PELLMORA_BEHAVIOUR_TEST(Fixture, AButtonClickDuringAMenuWatchStartsAWholeStartInsideIt)        \
    PELLMORA_BEHAVIOUR_TEST(Fixture, LeavingDuringACopyEndsTheProgramWithNoTemporaryFileLeft)      \
    PELLMORA_BEHAVIOUR_TEST(Fixture, LeavingDuringAWatchStopsItAndEndsTheProgram)                  \
    PELLMORA_BEHAVIOUR_TEST(Fixture, TheCloseBoxWithNothingUnderWayUnloadsOnce)                    \
    PELLMORA_BEHAVIOUR_TEST(Fixture, TheCloseBoxEndsTheProgramThoughHelpAndAboutAreOpen)           \
    PELLMORA_BEHAVIOUR_TEST(Fixture, ItemsNotCopiedAreCountedAndListedUntilARunCopiesThem)         \
    PELLMORA_BEHAVIOUR_TEST(Fixture, TheListShowsThirtyAndCountsTheRest)                           \
    PELLMORA_BEHAVIOUR_TEST(Fixture, ATickWithAFolderTextEmptyFindsNothingToCopy)                  \
    PELLMORA_BEHAVIOUR_TEST(Fixture,                                                               \
                            AHiddenWindowNotifiesOncePerChangeOfStateAndTheClickShowsTheList)      \
    PELLMORA_BEHAVIOUR_TEST(Fixture, TheClockKeepsABusyTreeFromAWalkOfEverything)                  \
    PELLMORA_BEHAVIOUR_TEST(Fixture, AStopDuringARunSaysTheRunIsFinishing)                         \
    PELLMORA_BEHAVIOUR_TEST(Fixture, AMinutesTextWithNoPeriodSaysBackupsWillNotRepeat)             \
    PELLMORA_BEHAVIOUR_TEST(Fixture, AMassChangeRaisesOneAlarmWhoseClickOpensTheRestoreWindow)     \
    PELLMORA_BEHAVIOUR_TEST(Fixture, TheRestoreWindowByKeyboardBringsTheTreeBackAsItWas)
