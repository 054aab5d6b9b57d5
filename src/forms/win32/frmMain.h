#pragma once

#include "controller/Window.h"
#include "controller/WindowEvents.h"
#include "forms/win32/FolderLists.h"
#include "forms/win32/Layout.h"
#include "forms/win32/RunChannel.h"

#include <windows.h>

#include <shellapi.h>
#include <shobjidl.h>

#include <memory>
#include <string>
#include <vector>

namespace win32ui {

// The main window of the Windows edition, drawn with the system's own controls: the
// controls of the layout, the status bar, the tray icon with its menu, and Timer1. It
// passes its controls' events on to the behaviour (controller::WindowEvents) and lets the
// behaviour read and set its controls (controller::Window).
class frmMain : public controller::Window {
  public:
    frmMain();
    // With the runs' and the window's message boxes going to `channel` instead of its own
    // (for tests).
    explicit frmMain(platform::RunChannel& channel);
    ~frmMain() override;
    frmMain(const frmMain&) = delete;
    frmMain& operator=(const frmMain&) = delete;

    // Where the events go; none until set (the window then only shows its controls).
    void SetEvents(controller::WindowEvents* events) { events_ = events; }

    HWND handle() const { return window_; }
    // How runs and watches reach this window: its message queue and its message boxes.
    platform::RunChannel& Channel() { return channel_; }

    // The window class, by which a second start of the program finds this window, and the
    // message it sends there; the window answers it with kAnotherStartAnswer once its
    // behaviour has shown it.
    static const wchar_t* ClassName();
    static UINT AnotherStartMessage();
    static constexpr LRESULT kAnotherStartAnswer = 0x5e11;
    // The controls by name, in the order of the window's description: those that take the
    // focus first, in its order, then the others.
    const std::vector<NamedControl>& Controls() const { return controls_; }
    HWND Control(std::string_view name) const { return Find(controls_, name); }
    HMENU TrayMenu() const { return menuSystray_; }
    const NOTIFYICONDATAW& TrayRecord() const { return tray_; }
    int Dpi() const { return dpi_; }
    // The items a run did not copy, as the status bar's tip shows them.
    const std::string& NotCopied() const { return notCopied_; }

    // controller::Window
    std::string Text(controller::Control control) const override;
    void SetText(controller::Control control, const std::string& text) override;
    int Value(controller::Control control) const override;
    void SetValue(controller::Control control, int value) override;
    void SetEnabled(controller::Control control, bool enabled) override;
    void SetStatus(const std::string& text, const std::string& notCopied) override;
    void SetVisible(bool visible) override;
    void SetMinimized(bool minimized) override;
    void BringToFront() override;
    bool TrayAvailable() const override { return trayAdded_; }
    double TwipsPerPixelX() const override { return 1440.0 / dpi_; }
    int TimerInterval() const override { return timerInterval_; }
    void SetTimerInterval(int milliseconds) override;
    bool TimerEnabled() const override { return timerEnabled_; }
    void SetTimerEnabled(bool enabled) override;
    void MsgBox(const std::string& text) override;
    void AddTrayIcon(const std::string& tip) override;
    void RemoveTrayIcon() override;
    void PopupTrayMenu() override;
    [[noreturn]] void EndProgram() override;
    void ShowFailureList() override;
    void SetFailureList(std::vector<std::string> lines, const std::string& logPath) override;
    void SetTrayState(bool failed, const std::string& tip) override;
    bool OnScreen() const override;
    void Notify(const std::string& title, const std::string& text, bool failure) override;
    void SetTaskbarProgress(int percent) override;

    // Whether the tray icon shows the failure mark; the notifications raised, for tests.
    bool TrayFailed() const { return trayFailed_; }
    const std::vector<std::string>& Notifications() const { return notifications_; }
    // The list window, while it is open.
    HWND FailureListWindow() const;

    // Where the tray icon is added and removed: the shell's Shell_NotifyIconW, or a
    // test's stand-in for a shell whose taskbar is not there yet.
    using NotifyIconFunction = BOOL(WINAPI*)(DWORD, PNOTIFYICONDATAW);
    static void SetNotifyIconFunction(NotifyIconFunction function) { notifyIcon_ = function; }
    UINT TaskbarCreatedMessage() const { return taskbarCreated_; }

    // Whether Timer1 has a tick coming: armed with an interval above 0.
    bool TimerTicking() const { return timerEnabled_ && timerInterval_ > 0; }

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK StatusProcedure(HWND status, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR id, DWORD_PTR self);
    static LRESULT CALLBACK DriveProcedure(HWND drive, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR id, DWORD_PTR self);
    static LRESULT CALLBACK FolderListProcedure(HWND list, UINT message, WPARAM wParam,
                                                LPARAM lParam, UINT_PTR id, DWORD_PTR self);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    void createTrayMenu();
    void onCommand(int id, int code);
    void onCheckBoxClicked(controller::Control box);
    void followDrive(DriveList& drive, FolderList& folders, controller::Control box);
    void openFolder(FolderList& folders, controller::Control box, const std::wstring& path);
    void pickFolder(controller::Control box);
    void applyTimer();
    void addTrayIcon();
    // One try at showing the tray icon however the shell stands: true when it shows.
    bool placeTrayIcon();
    void restoreFocus();
    // Places every control and sets the fonts anew for the DPI the window is now shown at.
    void relayout(int dpi);
    void setStatusParts();
    void showClock();
    HWND controlFor(controller::Control control) const;

    HWND window_ = nullptr;
    Win32RunChannel ownChannel_;
    platform::RunChannel& channel_;
    controller::WindowEvents* events_ = nullptr;
    int dpi_ = 96;
    HFONT font_ = nullptr;
    HFONT minutesFont_ = nullptr;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    // The tray icon while the last run failed, made the first time one does.
    HICON failedIcon_ = nullptr;
    std::vector<NamedControl> controls_;
    std::unique_ptr<DriveList> drive1_;
    std::unique_ptr<DriveList> drive2_;
    std::unique_ptr<FolderList> dir1_;
    std::unique_ptr<FolderList> dir2_;
    HWND status_ = nullptr;
    HWND statusTip_ = nullptr;
    std::string notCopied_;
    std::vector<std::string> failureLines_;
    std::string logPath_;
    bool trayFailed_ = false;
    // The taskbar button's progress, made when a run first shows some (null where the
    // shell has none); the last state set, so that it is not set again on every call.
    ITaskbarList3* taskbar_ = nullptr;
    int taskbarPercent_ = -2;
    std::vector<std::string> notifications_;
    HMENU menuSystray_ = nullptr;
    NOTIFYICONDATAW tray_{};
    bool trayAdded_ = false;
    bool trayWanted_ = false; // added by the behaviour and not removed since
    static NotifyIconFunction notifyIcon_;
    UINT taskbarCreated_ = 0;
    int timerInterval_ = 0;
    bool timerEnabled_ = false;
    bool inTick_ = false;
    HWND lastFocus_ = nullptr; // the control to give the focus back to
    int values_[3] = {0, 0, 0};
};

} // namespace win32ui
