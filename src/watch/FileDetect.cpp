#include "watch/FileDetect.h"

#include "platform/ChangeNotify.h"

#include <algorithm>
#include <vector>

namespace FileDetect {

std::int32_t WatchHandle = 0;
std::int32_t StopRequested = 0;

namespace {

constexpr std::uint32_t kChangeFilter = platform::FILE_NOTIFY_CHANGE_FILE_NAME |
                                        platform::FILE_NOTIFY_CHANGE_ATTRIBUTES |
                                        platform::FILE_NOTIFY_CHANGE_LAST_WRITE;
constexpr std::uint32_t kSliceMs = 100;
constexpr std::int32_t kTrue = -1;

// Handles this module opened and has not closed yet. A nested watch replaces the outer
// watch's handle in WatchHandle, so no stop ever closes that one; the outer watch closes
// it itself when it ends. Tracking them also keeps a handle from being closed twice.
std::vector<std::int32_t>& openHandles() {
    static std::vector<std::int32_t> handles;
    return handles;
}

void closeHandle(std::int32_t handle) {
    platform::FindCloseChangeNotification(handle);
    std::erase(openHandles(), handle);
}

bool isOpen(std::int32_t handle) {
    return std::ranges::find(openHandles(), handle) != openHandles().end();
}

// Whether the wait is over: a stop by StopWatching or by the channel's owner.
bool stopping(platform::RunChannel& channel) {
    if (StopRequested == 0 && channel.StopRequested())
        StopRequested = kTrue;
    return StopRequested != 0;
}

} // namespace

std::int32_t BeginWatch(const std::string& path, std::uint32_t filter) {
    const std::int32_t handle = platform::FindFirstChangeNotification(path, false, filter);
    if (handle > 0)
        openHandles().push_back(handle);
    return handle;
}

void EndWatch(std::int32_t& handle, platform::RunChannel& channel) {
    // The flag is set before anything else can run, so a wait loop resuming after this
    // ends at its next test instead of waiting on a closed handle.
    StopRequested = kTrue;
    channel.DoEvents();
    closeHandle(handle);
}

void StopWatching(platform::RunChannel& channel) {
    if (WatchHandle > 0)
        EndWatch(WatchHandle, channel);
    WatchHandle = 0;
}

std::uint32_t WaitForFirstChange(std::int32_t& handle, std::uint32_t milliseconds,
                                 platform::RunChannel& channel) {
    for (;;) {
        const std::uint32_t result = platform::WaitForSingleObject(handle, milliseconds);
        channel.DoEvents();
        if (stopping(channel) || result == platform::WAIT_OBJECT_0)
            return result;
    }
}

std::int32_t WaitForNextChange(std::int32_t& handle, std::uint32_t milliseconds,
                               platform::RunChannel& channel) {
    platform::FindNextChangeNotification(handle);
    std::uint32_t result;
    do {
        result = platform::WaitForSingleObject(handle, milliseconds);
        channel.DoEvents();
    } while (!stopping(channel) && result != platform::WAIT_OBJECT_0);
    return result == platform::WAIT_OBJECT_0 ? 0 : -1;
}

void WatchFolder(const std::string& path, platform::RunChannel& channel) {
    const bool stopWasRequested = StopRequested != 0;
    StopRequested = 0;
    channel.MsgBox("Beginning watching of folder " + path + " .. press OK");

    const std::int32_t displaced = WatchHandle;
    WatchHandle = BeginWatch(path, kChangeFilter);
    const std::int32_t own = WatchHandle;
    if (own <= 0) {
        // Leave the state as found: a watch this one was started inside carries on and can
        // still be stopped, and a stop already under way still ends it. Both are restored
        // before the box opens, since handlers run while it is open.
        WatchHandle = displaced;
        if (stopWasRequested)
            StopRequested = kTrue;
        channel.MsgBox("The folder " + path + " cannot be watched.");
        return;
    }

    if (WaitForFirstChange(WatchHandle, kSliceMs, channel) == platform::WAIT_OBJECT_0) {
        channel.MsgBox("The watched directory has been changed.  Resuming watch...");
        for (;;) {
            const std::int32_t result = WaitForNextChange(WatchHandle, kSliceMs, channel);
            channel.MsgBox(result == -1 ? "Watching has been terminated for " + path
                                        : "The watched directory has been changed again.");
            channel.DoEvents();
            if (result != 0)
                break;
        }
    }

    // Nobody else closes this handle when a nested watch replaced it, or when the stop came
    // while this watch's first box was open, before the handle existed.
    if (isOpen(own))
        closeHandle(own);
    if (WatchHandle == own)
        WatchHandle = 0;
}

} // namespace FileDetect
