#pragma once

#include "controller/Window.h"

#include <functional>
#include <string>
#include <vector>

// The Start/Stop table of the main window, written once and run against every front end
// (the scripted window, the Qt window, the Win32 window) through a small driver that does
// what a user does on that front end's own controls.
namespace behaviour {

class Driver {
  public:
    virtual ~Driver() = default;

    // A new window with its behaviour, as the program makes them; the one before goes.
    virtual void newWindow() = 0;
    // The window's state, read and set on its controls and its Timer1.
    virtual void setText(controller::Control control, const std::string& text) = 0;
    virtual std::string text(controller::Control control) = 0;
    virtual void tickBox(controller::Control box) = 0;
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

    // What the first panel of the status bar shows.
    virtual std::string statusText() = 0;
    // The message boxes shown since the last call.
    virtual std::vector<std::string> takeMessages() = 0;
    // Runs `handler` at every pending-event point of the engine and the watcher.
    virtual void onPendingEvents(std::function<void()> handler) = 0;
    // A folder of this test's own, made when missing; removed with the test.
    virtual std::string folder(const std::string& relative) = 0;
};

// Every transition of Start, Stop, Start Monitor, Stop Monitor and a tick, with the
// handlers that run nested inside a run, and what the status bar and message boxes say.
void EveryTransition(Driver& driver);

} // namespace behaviour
