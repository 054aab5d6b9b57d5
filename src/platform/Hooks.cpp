/*
 * Keeps one handler of each kind in function-local statics; the Set functions swap a new one in
 * and return the old one, and the callers run a copy of whatever is installed, or nothing when the
 * slot is empty.
 */
#include "platform/Hooks.h"

#include <utility>

namespace platform {
namespace {
// A function-local static is built on first use, so a handler can be set during another file's
// static initialization.
PendingEventsHandler& pendingHandler() {
    static PendingEventsHandler handler;
    return handler;
}
MsgBoxHandler& msgBoxHandler() {
    static MsgBoxHandler handler;
    return handler;
}
} // namespace

void ProcessPendingEvents() {
    // Copy first: the handler may replace itself while it runs.
    if (auto handler = pendingHandler())
        handler();
}

void MsgBox(const std::string& text) {
    if (auto handler = msgBoxHandler())
        handler(text);
}

PendingEventsHandler SetPendingEventsHandler(PendingEventsHandler handler) {
    // The returned handler is what the Scoped classes keep and reinstall when their scope ends.
    return std::exchange(pendingHandler(), std::move(handler));
}

MsgBoxHandler SetMsgBoxHandler(MsgBoxHandler handler) {
    return std::exchange(msgBoxHandler(), std::move(handler));
}

} // namespace platform
