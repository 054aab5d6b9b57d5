#pragma once

#include "controller/FailureNotices.h"
#include "controller/RunLog.h"
#include "controller/Settings.h"
#include "controller/Window.h"
#include "controller/WindowEvents.h"
#include "engine/BackupDisks.h"
#include "engine/Versions.h"
#include "platform/RunChannel.h"

#include <chrono>
#include <functional>

#include <memory>
#include <string>

class ChangeJournal;

namespace controller {

// The behaviour of the main window, written once for every front end: Start/Stop with its
// checks, the backup timer's ticks, the tray's Start/Stop Monitor, Show and Hide, the
// start-up sequence, the option boxes, unloading and Exit, and the decoding of the tray's
// reports. Its state is held in the window's controls and timer, as the user sees it.
//
// Handlers may run nested: a backup run and a watch let pending window events through, and
// those may call any handler here again.
class MainController : public WindowEvents {
  public:
    // Arms the window's timer with a minute, as the window is made: the folders shown are
    // backed up every minute from then on, until a Stop. Runs and watches let the front
    // end's events through, and show their boxes, by `channel`.
    MainController(Window& window, Settings& settings,
                   platform::RunChannel& channel = platform::QuietChannel());
    ~MainController() override;
    MainController(const MainController&) = delete;
    MainController& operator=(const MainController&) = delete;

    // Start-up: adds the tray icon, restores the fields and options, shows or hides the
    // window, and starts backing up when so stored. Returns only when what it started
    // has returned (a watch: once stopped).
    void Form_Load() override;

    // Monitoring: Start or Stop by the button's caption, the timer's tick, the tray items.
    void cmdStart_Click() override;
    void Timer1_Timer() override;
    // Takes in what the change journal heard since the last time, so that a busy tree
    // does not overflow the system's queue of changes before the next tick, which would
    // then walk both trees in full.
    void Clock_Timer() override;
    void menuStart_Click() override;
    void menuStop_Click() override;

    // Visibility: the tray's Show and Hide, and the Hide button that also makes later
    // start-ups begin hidden.
    void menuShow_Click() override;
    void menuHide_Click() override;
    void cmdHide_Click() override;
    // The restore window, for the folders in the boxes.
    void menuRestore_Click() override;

    // The option boxes and the minutes box.
    void chkFolderChange_Click() override;
    void txtMins_Change() override;
    void Check1_Click() override;
    void chkStartwithWindows_Click() override;

    // A folder list opened a folder, or "..." picked one: it goes into the text box of that
    // side and is stored. The empty text, a cancelled pick, changes nothing.
    void FolderChosen(Control box, const std::string& path) override;

    // Tray reports: `x` carries the tray's mouse message in twips.
    void Form_MouseMove(int button, int shift, double x, double y) override;

    // A click on a desktop notification: shows the window with the items not copied, or
    // for the alarm of a mass change, the restore window.
    void NotificationClicked();
    // A second start of the program: the user is looking for it, so its window comes
    // back and to the front, as from the tray.
    void AnotherStart() override;

    // Both stop a watch; Unload also removes the tray icon. Neither cancels.
    void Form_QueryUnload(int& cancel, int unloadMode);
    void Form_Unload(int& cancel);
    // The close box: unloads; closed from inside a run or a watch, the program ends here as with
    // Exit. Otherwise the front end lets the window go and its event loop end.
    void CloseBox() override;
    // Exit, from the button (Command3) or the tray menu: unloads, then ends the program.
    [[noreturn]] void menuExit_Click() override;
    [[noreturn]] void Command3_Click() override;

    // Backup runs under way, nested ones included.
    int RunsInProgress() const { return runDepth_; }
    // Why the last run walked both trees in full; empty when it followed the journal.
    std::string LastFullWalkReason() const;

    // The product name, " by " and the site name: the tray icon's tip.
    static std::string TrayTip();
    // The tip after a run: the product line, then the run's time and outcome.
    static std::string TrayTipAfterRun(std::chrono::system_clock::time_point finished, bool failed);

    // Where each run is logged (UTF-8; empty: none). By default pellmora.log in the
    // user's state folder.
    void SetRunLog(const std::string& path);
    const RunLog& Log() const { return log_; }

    // The clocks the controller reads: when a run finished (log, tip), and the steady one
    // that spaces the progress shown. Tests replace them.
    using WallClock = std::function<std::chrono::system_clock::time_point()>;
    using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;
    void SetClocks(WallClock wall, SteadyClock steady);

    // The least time between two progress texts.
    static constexpr std::chrono::milliseconds kProgressInterval{250};

  private:
    class Feedback;
    // `everything`: walk both trees in full rather than only what changed since the last run.
    void backupRun(bool everything);
    void reportRun(const FileSync::SyncReport& report);
    ChangeJournal& journal();
    void watchFolder();
    void startTimerMonitoring();
    void stopMonitoring();
    void hideWindow();
    void restoreWindow();
    void openRestoreWindow();
    void unload();
    [[noreturn]] void endProgram();

    Window& window_;
    Settings& settings_;
    platform::RunChannel& channel_;
    RunLog log_;
    FileSync::BackupDisks disks_;
    FailureNotices notices_;
    FileSync::MassChangeAlarm alarm_;
    // The last notification raised was the alarm of a mass change.
    bool noticeOpensRestore_ = false;
    WallClock wallClock_;
    SteadyClock steadyClock_;
    int runDepth_ = 0;
    // Stop was pressed during a run, which goes on to its end.
    bool finishing_ = false;
    // What the last run left on the status panel's list and the tray, for texts that come
    // after it (a timer that will not repeat).
    std::string lastStatus_;
    std::string lastNotCopied_;
    bool lastFailed_ = false;
    int watchDepth_ = 0; // watches under way, nested ones included
    bool unloaded_ = false;
    std::unique_ptr<ChangeJournal> journal_;
};

} // namespace controller
