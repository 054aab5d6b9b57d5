#include "controller/MainController.h"

#include "ProductInfo.h"
#include "controller/NumberText.h"
#include "controller/RunSummary.h"
#include "controller/TrayReport.h"
#include "engine/FileSync.h"
#include "platform/StateFolder.h"
#include "watch/ChangeJournal.h"
#include "watch/FileDetect.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <utility>

namespace controller {
namespace {

// The tray's mouse messages that mean something to the window.
constexpr int kLeftDoubleClick = 0x203;
constexpr int kRightButtonUp = 0x205;
// A click on the tray's balloon notification (NIN_BALLOONUSERCLICK).
constexpr int kBalloonClick = 0x405;

std::string defaultLogPath() {
    const std::string folder = platform::StateFolder();
    return folder.empty() ? folder : folder + platform::kSeparator + product::kId + ".log";
}

} // namespace

// What a backup run started here says and asks: its progress goes to the status panel and
// the taskbar a few times a second at most; events, boxes and stops are the front end's.
class MainController::Feedback : public platform::RunChannel {
  public:
    explicit Feedback(MainController& owner) : owner_(owner) {}

    void Progress(const platform::RunProgress& progress) override {
        const auto now = owner_.steadyClock_();
        if (shown_ && now - lastShown_ < kProgressInterval)
            return;
        shown_ = true;
        lastShown_ = now;
        owner_.window_.SetStatus(
            owner_.finishing_ ? FinishingText(progress) : ProgressText(progress), std::string());
        owner_.window_.SetTaskbarProgress(progress.fileSize > 0 ? int(progress.filePercent()) : -1);
    }
    void DoEvents() override { owner_.channel_.DoEvents(); }
    void MsgBox(const std::string& text) override { owner_.channel_.MsgBox(text); }
    bool StopRequested() override { return owner_.channel_.StopRequested(); }

  private:
    MainController& owner_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point lastShown_;
};

MainController::MainController(Window& window, Settings& settings, platform::RunChannel& channel)
    : window_(window), settings_(settings), channel_(channel), log_(defaultLogPath()),
      disks_(FileSync::BackupDisks::DefaultFile()),
      wallClock_([] { return std::chrono::system_clock::now(); }),
      steadyClock_([] { return std::chrono::steady_clock::now(); }) {
    window_.SetTimerInterval(60000);
    window_.SetTimerEnabled(true);
}

MainController::~MainController() = default;

ChangeJournal& MainController::journal() {
    if (!journal_) {
        const auto minutes = ParseFullWalkMinutes(settings_.ReadFullWalkMinutes());
        journal_ = std::make_unique<ChangeJournal>(minutes.value_or(kDefaultFullWalk));
    }
    return *journal_;
}

std::string MainController::TrayTip() {
    return std::string(product::kName) + " by " + product::kSiteName;
}

std::string MainController::TrayTipAfterRun(std::chrono::system_clock::time_point finished,
                                            bool failed) {
    // The time of day is enough beside a timer that runs every few minutes: "HH:MM".
    const std::string when = RunLog::TimeText(finished).substr(11, 5);
    return TrayTip() + "\nLast backup " + when + (failed ? ": failed" : ": complete");
}

void MainController::SetRunLog(const std::string& path) {
    log_ = RunLog(path);
}

void MainController::SetClocks(WallClock wall, SteadyClock steady) {
    wallClock_ = std::move(wall);
    steadyClock_ = std::move(steady);
}

void MainController::cmdStart_Click() {
    if (window_.Text(Control::cmdStart) != "Start") {
        stopMonitoring();
        return;
    }
    finishing_ = false;
    window_.SetText(Control::cmdStart, "Stop");
    if (window_.Text(Control::txtMins).empty()) {
        window_.MsgBox("You must enter the amount of minutes before backup. Suggested Value is 1.");
        return;
    }
    if (window_.Text(Control::txtDestination).empty() || window_.Text(Control::txtSource).empty()) {
        window_.MsgBox("You must enter a Source Directory and Destination Directory!");
        return;
    }
    backupRun(true);
    // A Stop handled during the run has set the caption back: it wins.
    if (window_.Text(Control::cmdStart) != "Stop")
        return;
    if (window_.Value(Control::chkFolderChange) == 1) {
        watchFolder();
        return;
    }
    startTimerMonitoring();
}

void MainController::Timer1_Timer() {
    backupRun(false);
}

void MainController::Clock_Timer() {
    if (journal_)
        journal_->waitForChanges(0);
}

std::string MainController::LastFullWalkReason() const {
    return journal_ ? journal_->lastFullWalkReason() : std::string();
}

void MainController::menuStart_Click() {
    if (window_.Value(Control::chkFolderChange) == 1) {
        watchFolder();
        return;
    }
    startTimerMonitoring();
    window_.SetText(Control::cmdStart, "Stop");
}

void MainController::watchFolder() {
    ++watchDepth_;
    FileDetect::WatchFolder(window_.Text(Control::txtSource), channel_);
    --watchDepth_;
}

void MainController::menuStop_Click() {
    stopMonitoring();
}

void MainController::startTimerMonitoring() {
    finishing_ = false;
    // An empty box leaves the timer as it is; a text that is no number arms it with 0.
    const std::string minutes = window_.Text(Control::txtMins);
    if (minutes.empty())
        return;
    const std::int32_t period = BackupPeriod(minutes);
    window_.SetTimerInterval(period);
    window_.SetTimerEnabled(true);
    // A timer without a period never ticks: the user must not take it for one that does.
    if (period <= 0) {
        const std::string why = NoRepeatText(minutes);
        window_.SetStatus(lastStatus_.empty() ? why : lastStatus_ + " " + why, lastNotCopied_);
        // The tray's tip holds a few words only: the product line and the fact.
        window_.SetTrayState(lastFailed_, TrayTip() + "\nBackups will not repeat.");
    }
}

void MainController::stopMonitoring() {
    FileDetect::StopWatching(channel_);
    window_.SetTimerEnabled(false);
    window_.SetText(Control::cmdStart, "Start");
    // Stop does not cut a run short; the user is told that it goes on, and how to end it.
    if (runDepth_ > 0) {
        finishing_ = true;
        window_.SetStatus(FinishingText(platform::RunProgress()), std::string());
    }
}

void MainController::backupRun(bool everything) {
    window_.SetStatus("Backing up...", std::string());
    FileSync::SyncReport report;
    const std::string source = window_.Text(Control::txtSource);
    std::string destination = window_.Text(Control::txtDestination);
    // Before any folder is chosen there is nothing to back up, and nothing to report.
    if (source.empty() || destination.empty()) {
        window_.SetStatus("No folders chosen yet.", std::string());
        return;
    }
    ++runDepth_;
    try {
        // Timer runs compare only what changed since the last run; Start checks all.
        ChangeJournal& changes = journal();
        if (everything)
            changes.walkEverythingNextRun("started");
        Feedback feedback(*this);
        FileSync::RunOptions options;
        options.expectedVolume = disks_.volume(destination);
        // The backup disk came back under another drive letter: the backup follows it, and
        // the box shows and keeps where it is now.
        if (const std::string moved =
                FileSync::MovedDestination(destination, options.expectedVolume);
            !moved.empty()) {
            FolderChosen(Control::txtDestination, moved);
            disks_.remember(moved, options.expectedVolume);
            destination = moved;
        }
        FileSync::SyncChanges(source, destination, &changes, &report,
                              {.options = options, .channel = &feedback});
        if (!report.destinationVolume.empty())
            disks_.remember(destination, report.destinationVolume);
    } catch (const std::exception& e) {
        // The run stopped where it was; that is a failure the user must see.
        report.notCopied.push_back({source, e.what()});
    }
    if (--runDepth_ == 0)
        finishing_ = false;
    reportRun(report);
}

void MainController::reportRun(const FileSync::SyncReport& report) {
    const auto finished = wallClock_();
    const bool failed = RunFailed(report);
    window_.SetTaskbarProgress(-2);
    lastNotCopied_ = NotCopiedList(report);
    lastFailed_ = failed;
    const std::string tip = TrayTipAfterRun(finished, failed);
    lastStatus_ = StatusAfterRun(report);
    window_.SetStatus(lastStatus_, lastNotCopied_);
    window_.SetFailureList(NotCopiedLines(report), log_.Path());
    window_.SetTrayState(failed, tip);
    log_.Add(finished, report);
    if (auto notice = notices_.afterRun(report, window_.OnScreen()))
        window_.Notify(notice->title, notice->text, notice->failure);
}

void MainController::NotificationClicked() {
    restoreWindow();
    window_.BringToFront();
    window_.ShowFailureList();
}

void MainController::menuShow_Click() {
    restoreWindow();
}

void MainController::menuHide_Click() {
    hideWindow();
}

void MainController::cmdHide_Click() {
    hideWindow();
    settings_.SaveHideFlag();
}

void MainController::hideWindow() {
    // Without a tray there would be no way back to a hidden window.
    if (window_.TrayAvailable())
        window_.SetVisible(false);
    else
        window_.SetMinimized(true);
}

void MainController::restoreWindow() {
    // Undoes the minimising that stands in for hiding where there is no tray.
    window_.SetMinimized(false);
    window_.SetVisible(true);
}

void MainController::chkFolderChange_Click() {
    const int value = window_.Value(Control::chkFolderChange);
    settings_.SaveControlSetting(Control::chkFolderChange, std::to_string(value));
    // Watching needs no period; a greyed box counts as "not unticked" here too.
    window_.SetEnabled(Control::txtMins, value == 0);
}

void MainController::txtMins_Change() {
    settings_.SaveControlSetting(Control::txtMins, window_.Text(Control::txtMins));
}

void MainController::Check1_Click() {
    settings_.SaveAutoStartBackup(window_.Value(Control::Check1) == 1);
}

void MainController::chkStartwithWindows_Click() {
    const int value = window_.Value(Control::chkStartwithWindows);
    settings_.SaveAutoBoot(value);
    if (value == 0)
        settings_.DisableAutoStart();
    else if (value == 1)
        settings_.EnableAutoStart();
}

void MainController::FolderChosen(Control box, const std::string& path) {
    // A cancelled pick: the folder the user had stays, in the box and in the store.
    if (path.empty())
        return;
    window_.SetText(box, path);
    settings_.SaveControlSetting(box, window_.Text(box));
    // Chosen anew, the folder may be on another disk than the last backup's: that is the
    // user's word that the next run backs up there.
    if (box == Control::txtDestination)
        disks_.forget(path);
}

void MainController::Form_MouseMove(int /*button*/, int /*shift*/, double x, double /*y*/) {
    switch (DecodeTrayReport(vbTwips, x, window_.TwipsPerPixelX())) {
    case kLeftDoubleClick:
        restoreWindow();
        window_.BringToFront();
        break;
    case kRightButtonUp:
        window_.PopupTrayMenu();
        break;
    case kBalloonClick:
        NotificationClicked();
        break;
    default:
        break;
    }
}

void MainController::AnotherStart() {
    restoreWindow();
    window_.BringToFront();
}

void MainController::Form_Load() {
    window_.AddTrayIcon(TrayTip());

    window_.SetText(Control::txtSource, settings_.LoadControlSetting(Control::txtSource));
    if (const std::string stored = settings_.LoadControlSetting(Control::chkFolderChange);
        !stored.empty())
        window_.SetValue(Control::chkFolderChange, CheckBoxValue(stored));
    window_.SetText(Control::txtDestination, settings_.LoadControlSetting(Control::txtDestination));

    if (TruthValue(settings_.ReadHideFlag()))
        hideWindow();
    else
        window_.SetVisible(true);

    window_.SetValue(Control::chkStartwithWindows, CheckBoxValue(settings_.ReadAutoBoot()));

    if (settings_.ReadAutoStartBackup() == "true") {
        window_.SetValue(Control::Check1, 1);
        cmdStart_Click();
    }
}

void MainController::Form_QueryUnload(int& /*cancel*/, int /*unloadMode*/) {
    FileDetect::StopWatching(channel_);
}

void MainController::Form_Unload(int& /*cancel*/) {
    window_.RemoveTrayIcon();
    FileDetect::StopWatching(channel_);
}

void MainController::unload() {
    if (std::exchange(unloaded_, true))
        return;
    // A window that is going starts no more runs, not even while the watch it stops lets
    // pending events through.
    window_.SetTimerEnabled(false);
    int cancel = 0;
    Form_QueryUnload(cancel, 0);
    Form_Unload(cancel);
}

void MainController::endProgram() {
    // Settings are on disk at every save; only the copies cut short here need tidying.
    platform::RemoveTemporaryFiles();
    window_.EndProgram();
    // The compiler cannot see through the call; the program ends here all the same.
    std::_Exit(0);
}

void MainController::CloseBox() {
    unload();
    // Closed from inside a run or a watch: the run must not go on writing into a window
    // that has gone, and a watch whose window has gone would keep the program alive where
    // the user can neither see nor end it; so the program ends here, as Exit does.
    if (runDepth_ > 0 || watchDepth_ > 0)
        endProgram();
}

void MainController::menuExit_Click() {
    unload();
    endProgram();
}

void MainController::Command3_Click() {
    MainController::menuExit_Click();
}

} // namespace controller
