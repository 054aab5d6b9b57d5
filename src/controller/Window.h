#pragma once

#include <string>
#include <vector>

// What the main window's behaviour needs of a window, whatever draws it. A front end (the
// Qt windows on Linux, the Win32 ones on Windows) implements it over its own controls and
// passes the controls' events on to MainController.
namespace controller {

// The controls whose state the behaviour reads or writes. Their names are the keys their
// settings are stored under.
enum class Control {
    txtMins,
    txtSource,
    txtDestination,
    chkFolderChange,
    chkStartwithWindows,
    Check1,
    cmdStart,
};

constexpr const char* ControlName(Control control) {
    switch (control) {
    case Control::txtMins:
        return "txtMins";
    case Control::txtSource:
        return "txtSource";
    case Control::txtDestination:
        return "txtDestination";
    case Control::chkFolderChange:
        return "chkFolderChange";
    case Control::chkStartwithWindows:
        return "chkStartwithWindows";
    case Control::Check1:
        return "Check1";
    case Control::cmdStart:
        return "cmdStart";
    }
    return "";
}

class Window {
  public:
    virtual ~Window() = default;

    // The text of a text box or the caption of a button, in UTF-8; for the folder boxes it
    // is the path handed to the engine as it is.
    virtual std::string Text(Control control) const = 0;
    // Raises the control's Change event, as typing would, when it has one (txtMins).
    virtual void SetText(Control control, const std::string& text) = 0;

    // A check box's value: 0 unticked, 1 ticked, 2 greyed.
    virtual int Value(Control control) const = 0;
    // Raises the box's Click, as a click would, when the value changes; values other than
    // 0, 1 and 2 are refused and leave the box as it is.
    virtual void SetValue(Control control, int value) = 0;

    virtual void SetEnabled(Control control, bool enabled) = 0;

    // Panel 1 of the status bar, and the items a run did not copy with their reasons, one a
    // line (empty when there are none), for the user to look at beside it: a click or Enter
    // on the panel opens them in a list (ShowFailureList).
    virtual void SetStatus(const std::string& text, const std::string& notCopied) = 0;
    // Opens the small window listing the items of the last SetStatus, with a way to copy
    // them; nothing when there are none.
    virtual void ShowFailureList() {}
    // Every item of the last run's list, sorted by path (the tip of SetStatus shows the
    // first of them), and the run log, which the list window opens; after each run.
    virtual void SetFailureList(std::vector<std::string> /*lines*/,
                                const std::string& /*logPath*/) {}

    // Visibility and window state. SetMinimized(true) shows the window minimised: on the
    // taskbar, not on the screen; SetMinimized(false) restores it to its normal state.
    virtual void SetVisible(bool visible) = 0;
    virtual void SetMinimized(bool minimized) = 0;
    // Brings the window to the front and gives it the focus.
    virtual void BringToFront() = 0;
    // Whether there is a tray to bring a hidden window back from.
    virtual bool TrayAvailable() const = 0;
    // Screen twips per pixel, horizontally: the scale the tray's reports arrive in.
    virtual double TwipsPerPixelX() const = 0;

    // Timer1: ticks every Interval milliseconds while enabled with an interval above 0,
    // never while the handler of its previous tick still runs. Setting the interval starts
    // the count anew; disabling keeps the interval.
    virtual int TimerInterval() const = 0;
    virtual void SetTimerInterval(int milliseconds) = 0;
    virtual bool TimerEnabled() const = 0;
    virtual void SetTimerEnabled(bool enabled) = 0;

    // The modal OK box titled with the product name.
    virtual void MsgBox(const std::string& text) = 0;

    // The tray icon of this window, with the program icon and `tip`; its reports come back
    // through MainController::Form_MouseMove.
    virtual void AddTrayIcon(const std::string& tip) = 0;
    virtual void RemoveTrayIcon() = 0;
    // After a run: the tray icon with the failure mark while `failed`, and its new tip.
    virtual void SetTrayState(bool /*failed*/, const std::string& /*tip*/) {}
    // Whether the user can see the window: shown and not minimised.
    virtual bool OnScreen() const { return true; }
    // A desktop notification (the session's notification service, or the tray's balloon),
    // of a failure or of good news; a click on it comes back as
    // MainController::NotificationClicked.
    virtual void Notify(const std::string& /*title*/, const std::string& /*text*/,
                        bool /*failure*/) {}
    // The taskbar button's progress while a run copies: 0 to 100 for a large file, -1 for
    // a run under way, -2 for none.
    virtual void SetTaskbarProgress(int /*percent*/) {}
    // Opens the tray menu at the mouse, with the window in the foreground first where the
    // platform needs that for the menu to close when the user clicks elsewhere.
    virtual void PopupTrayMenu() = 0;

    // Ends the program at once; nothing interrupted further down runs on.
    [[noreturn]] virtual void EndProgram() = 0;
};

} // namespace controller
