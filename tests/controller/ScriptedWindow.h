#pragma once

#include "MemorySettings.h"

#include "controller/MainController.h"
#include "controller/Settings.h"
#include "controller/Window.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace controllertest {

// A window with no screen behind it: it keeps what the controller sets, raises the Change
// and Click events a real window raises when a text or a value changes, and writes down
// what the user would have seen (message boxes, the tray icon, a popped-up menu).
class ScriptedWindow : public controller::Window {
  public:
    // The controls as a window is made: "Start" on the button, "1" minute, all unticked.
    // Its message boxes go to `channel`, where the watcher's go too.
    explicit ScriptedWindow(platform::RunChannel& channel);

    // The controller that receives this window's events.
    void attach(controller::MainController& controller) { controller_ = &controller; }

    std::string Text(controller::Control control) const override;
    void SetText(controller::Control control, const std::string& text) override;
    int Value(controller::Control control) const override;
    void SetValue(controller::Control control, int value) override;
    void SetEnabled(controller::Control control, bool enabled) override;
    void SetStatus(const std::string& text, const std::string& notCopied) override;
    void SetVisible(bool show) override { visible = show; }
    void SetMinimized(bool minimized) override;
    void BringToFront() override { ++broughtToFront; }
    bool TrayAvailable() const override { return trayAvailable; }
    double TwipsPerPixelX() const override { return twipsPerPixel; }
    int TimerInterval() const override { return timerInterval; }
    void SetTimerInterval(int milliseconds) override { timerInterval = milliseconds; }
    bool TimerEnabled() const override { return timerEnabled; }
    void SetTimerEnabled(bool enabled) override { timerEnabled = enabled; }
    void MsgBox(const std::string& text) override;
    void AddTrayIcon(const std::string& tip) override;
    void RemoveTrayIcon() override;
    void PopupTrayMenu() override { ++menusOpened; }
    void ShowFailureList() override { ++failureListsShown; }
    void SetTrayState(bool failed, const std::string& tip) override {
        trayFailed = failed;
        trayTip = tip;
    }
    bool OnScreen() const override { return visible && !minimized; }
    void Notify(const std::string& title, const std::string& text, bool /*failure*/) override {
        notifications.push_back(title + "\n" + text);
    }
    // Says on standard error what the program leaves behind, then ends it.
    [[noreturn]] void EndProgram() override;

    bool enabled(controller::Control control) const { return enabled_.at(control); }
    // The timer ticks as Timer1 would: armed, with an interval above 0.
    bool ticking() const { return timerEnabled && timerInterval > 0; }

    std::string status;
    std::string notCopied;
    // Every status text set, in order, and a hook that sees each as it is set.
    std::vector<std::string> statuses;
    std::function<void(const std::string&)> onStatus;
    bool trayFailed = false;
    std::vector<std::string> notifications; // title, a line break, the text
    int failureListsShown = 0;
    bool visible = false;
    bool minimized = false;
    bool trayAvailable = true;
    double twipsPerPixel = 15;
    int timerInterval = 0;
    bool timerEnabled = false;
    int broughtToFront = 0;
    int menusOpened = 0;
    bool trayIcon = false;
    std::string trayTip;

  private:
    platform::RunChannel& channel_;
    controller::MainController* controller_ = nullptr;
    std::map<controller::Control, std::string> texts_;
    std::map<controller::Control, int> values_;
    std::map<controller::Control, bool> enabled_;
};

using behaviour::MemorySettings;

} // namespace controllertest
