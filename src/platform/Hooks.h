#pragma once

#include <functional>
#include <string>

// The two points where the Qt-free modules (engine, watcher) reach the window side.
// The window program installs Qt handlers; tests install their own to play what a user
// does between two steps of a long operation.
namespace platform {

using PendingEventsHandler = std::function<void()>;
using MsgBoxHandler = std::function<void(const std::string& text)>;

// Runs whatever the installed handler runs (nothing when none is installed).
void ProcessPendingEvents();

// Shows `text` in the modal OK box titled with the product name; no-op without a handler.
void MsgBox(const std::string& text);

// Both return the handler they replace, so a caller can restore it.
PendingEventsHandler SetPendingEventsHandler(PendingEventsHandler handler);
MsgBoxHandler SetMsgBoxHandler(MsgBoxHandler handler);

// Installs a handler for the lifetime of a scope and restores the previous one after.
class ScopedPendingEvents {
  public:
    explicit ScopedPendingEvents(PendingEventsHandler handler)
        : previous_(SetPendingEventsHandler(std::move(handler))) {}
    ~ScopedPendingEvents() { SetPendingEventsHandler(std::move(previous_)); }
    ScopedPendingEvents(const ScopedPendingEvents&) = delete;
    ScopedPendingEvents& operator=(const ScopedPendingEvents&) = delete;

  private:
    PendingEventsHandler previous_;
};

class ScopedMsgBox {
  public:
    explicit ScopedMsgBox(MsgBoxHandler handler)
        : previous_(SetMsgBoxHandler(std::move(handler))) {}
    ~ScopedMsgBox() { SetMsgBoxHandler(std::move(previous_)); }
    ScopedMsgBox(const ScopedMsgBox&) = delete;
    ScopedMsgBox& operator=(const ScopedMsgBox&) = delete;

  private:
    MsgBoxHandler previous_;
};

} // namespace platform
