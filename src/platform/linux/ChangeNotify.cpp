#include "platform/ChangeNotify.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <map>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::uint32_t kKnownFilterBits =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES |
    FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;

constexpr std::uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

struct Watch {
    int fd;
    std::uint32_t filter;
    // Manual reset, as on Windows: only a re-arm clears it.
    bool signalled = false;
};

std::map<ChangeHandle, Watch>& table() {
    static std::map<ChangeHandle, Watch> watches;
    return watches;
}

Watch* find(ChangeHandle handle) {
    auto it = table().find(handle);
    return it == table().end() ? nullptr : &it->second;
}

// Numbers are handed out in turn rather than reused at once, so a stale copy of a closed
// handle fails instead of waiting on somebody else's folder.
ChangeHandle allocateHandle() {
    static ChangeHandle next = 1;
    for (;;) {
        const ChangeHandle candidate = next;
        next = next == INT32_MAX ? 1 : next + 1;
        if (!table().contains(candidate))
            return candidate;
    }
}

std::uint32_t kernelMask(std::uint32_t filter) {
    std::uint32_t mask = 0;
    if (filter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME))
        mask |= kNameEvents;
    if (filter & FILE_NOTIFY_CHANGE_ATTRIBUTES)
        mask |= IN_ATTRIB;
    if (filter & FILE_NOTIFY_CHANGE_SIZE)
        mask |= IN_MODIFY;
    // A write that leaves the size unchanged is only seen as a modification or a close.
    if (filter & FILE_NOTIFY_CHANGE_LAST_WRITE)
        mask |= IN_MODIFY | IN_CLOSE_WRITE;
    return mask;
}

bool passes(const inotify_event& event, std::uint32_t filter) {
    if (event.mask & IN_Q_OVERFLOW)
        return true;
    // Events without a name concern the watched folder itself, not an entry in it.
    if (event.len == 0)
        return false;
    const bool isFolder = event.mask & IN_ISDIR;
    if (event.mask & kNameEvents)
        return filter & (isFolder ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME);
    if (event.mask & IN_ATTRIB)
        return filter & FILE_NOTIFY_CHANGE_ATTRIBUTES;
    if (event.mask & IN_MODIFY)
        return filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
    if (event.mask & IN_CLOSE_WRITE)
        return filter & FILE_NOTIFY_CHANGE_LAST_WRITE;
    return false;
}

// Reads every queued event; false when the descriptor cannot be read.
bool drain(Watch& watch) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(watch.fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        if (got == 0)
            return true;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (passes(*event, watch.filter))
                watch.signalled = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

} // namespace

ChangeHandle FindFirstChangeNotification(const std::string& path, bool watchSubtree,
                                         std::uint32_t filter) {
    const std::uint32_t mask = (filter & ~kKnownFilterBits) ? 0 : kernelMask(filter);
    if (watchSubtree || mask == 0 || path.find('\0') != std::string::npos)
        return INVALID_HANDLE_VALUE;

    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    // IN_EXCL_UNLINK: a deleted file that is still open is no longer an entry of the folder.
    if (::inotify_add_watch(fd, path.c_str(), mask | IN_ONLYDIR | IN_EXCL_UNLINK) < 0) {
        ::close(fd);
        return INVALID_HANDLE_VALUE;
    }
    const ChangeHandle handle = allocateHandle();
    table().emplace(handle, Watch{fd, filter});
    return handle;
}

bool FindNextChangeNotification(ChangeHandle handle) {
    Watch* watch = find(handle);
    if (!watch)
        return false;
    // Events still queued happened after the last signal; the next wait picks them up.
    watch->signalled = false;
    return true;
}

std::uint32_t WaitForSingleObject(ChangeHandle handle, std::uint32_t milliseconds) {
    Watch* watch = find(handle);
    if (!watch)
        return WAIT_FAILED;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (!watch->signalled && !drain(*watch))
            return WAIT_FAILED;
        if (watch->signalled)
            return WAIT_OBJECT_0;

        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return WAIT_TIMEOUT;
        pollfd ready{watch->fd, POLLIN, 0};
        const int timeout = static_cast<int>(std::min<long long>(left.count(), INT_MAX));
        if (::poll(&ready, 1, timeout) < 0 && errno != EINTR)
            return WAIT_FAILED;
    }
}

bool FindCloseChangeNotification(ChangeHandle handle) {
    auto it = table().find(handle);
    if (it == table().end())
        return false;
    ::close(it->second.fd);
    table().erase(it);
    return true;
}

} // namespace platform
