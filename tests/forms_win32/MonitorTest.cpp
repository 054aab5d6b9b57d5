// Start and Stop, the backup timer and the tray's Start/Stop Monitor on the Win32 window:
// the table every front end runs, with the window's own button clicked, its tray menu's
// commands sent and Timer1 ticking in its message loop.
#include "MonitorSuite.h"
#include "ScriptedWindow.h"
#include "TempFolder.h"

#include "controller/MainController.h"
#include "controller/WindowDescription.h"
#include "forms/win32/frmMain.h"
#include "platform/Hooks.h"
#include "platform/win32/WideText.h"
#include "watch/FileDetect.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace {

using controller::Control;
namespace fs = std::filesystem;

// Implements behaviour::Driver over a real frmMain and MainController, so the shared table acts
// through Win32 itself: buttons are clicked with BM_CLICK, tray commands arrive as WM_COMMAND, and
// Timer1 fires only while tick pumps the thread's messages.
class Win32Driver : public behaviour::Driver {
  public:
    // box_ records the text of each message box in messages_, which is declared before box_ and so
    // already exists when box_ is built.
    Win32Driver() : box_([this](const std::string& text) { messages_.push_back(text); }) {}
    // File watching stops while the controller still exists, and the controller is released before
    // the window it was built on.
    ~Win32Driver() override {
        pending_.reset();
        FileDetect::StopWatching();
        behaviour_.reset();
        window_.reset();
    }

    // The old controller goes before window_ is replaced, so it never outlives the frmMain it
    // holds a reference to. The new one then becomes the new window's event sink.
    void newWindow() override {
        behaviour_.reset();
        window_ = std::make_unique<win32ui::frmMain>();
        behaviour_ = std::make_unique<controller::MainController>(*window_, settings_);
        window_->SetEvents(behaviour_.get());
    }
    void setText(Control control, const std::string& text) override {
        window_->SetText(control, text);
    }
    std::string text(Control control) override { return window_->Text(control); }
    void tickBox(Control box) override {
        SendMessageW(window_->Control(controller::ControlName(box)), BM_CLICK, 0, 0);
    }
    // The interval is set first, and only then is the timer armed or disarmed.
    void setTimer(int interval, bool armed) override {
        window_->SetTimerInterval(interval);
        window_->SetTimerEnabled(armed);
    }
    int timerInterval() override { return window_->TimerInterval(); }
    bool timerArmed() override { return window_->TimerEnabled(); }
    int runsInProgress() override { return behaviour_->RunsInProgress(); }

    void clickStart() override { SendMessageW(window_->Control("cmdStart"), BM_CLICK, 0, 0); }
    void startMonitor() override { command(controller::windows::Id::menuStart); }
    void stopMonitor() override { command(controller::windows::Id::menuStop); }
    // Dispatches every queued message, so WM_TIMER reaches Timer1, then sleeps 5 ms and tests done
    // again. It returns false if done is still false after 5000 ms.
    bool tick(const std::function<bool()>& done) override {
        const ULONGLONG end = GetTickCount64() + 5000;
        while (!done()) {
            if (GetTickCount64() > end)
                return false;
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            Sleep(5);
        }
        return true;
    }

    // Reads part 0 of the status bar into a 256-character buffer and returns it as UTF-8.
    std::string statusText() override {
        wchar_t shown[256] = {};
        SendMessageW(window_->Control("status"), SB_GETTEXTW, 0, LPARAM(shown));
        return platform::win32::Utf8(shown);
    }
    // Hands over the boxes shown since the last call and leaves the list empty.
    std::vector<std::string> takeMessages() override { return std::exchange(messages_, {}); }
    // Replaces any earlier pending-events hook; the new one lasts until it is replaced again or
    // the driver is destroyed.
    void onPendingEvents(std::function<void()> handler) override {
        pending_.reset();
        pending_.emplace(std::move(handler));
    }
    // Creates the folder under the temporary root and returns its path as UTF-8 bytes in a
    // std::string.
    std::string folder(const std::string& relative) override {
        const fs::path path = fs::path(root_.path()) / relative;
        fs::create_directories(path);
        const auto text = path.u8string();
        return std::string(text.begin(), text.end());
    }

  private:
    // The id goes in the low word of wParam with a high word of zero, as a menu sends it.
    void command(controller::windows::Id id) {
        SendMessageW(window_->handle(), WM_COMMAND, WPARAM(id), 0);
    }

    testsupport::TempFolder root_;
    controllertest::MemorySettings settings_;
    std::vector<std::string> messages_;
    platform::ScopedMsgBox box_;
    std::optional<platform::ScopedPendingEvents> pending_;
    std::unique_ptr<win32ui::frmMain> window_;
    std::unique_ptr<controller::MainController> behaviour_;
};

// Clears the FileDetect globals before the driver exists, so that state left by an earlier test
// cannot reach this run.
TEST(Monitor, EveryTransition) {
    FileDetect::WatchHandle = 0;
    FileDetect::StopRequested = 0;
    Win32Driver driver;
    behaviour::EveryTransition(driver);
}

} // namespace
