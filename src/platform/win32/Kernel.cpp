/*
 * Wraps the kernel's change-notification and wait calls, turning their sentinel results into forms
 * callers test directly: a failed watch becomes nullptr, a wait's outcome a WaitResult.
 */
#include "platform/win32/Kernel.h"

#include <windows.h>

namespace platform::win32 {

KernelHandle FirstChangeNotification(const std::wstring& path, bool watchSubtree,
                                     std::uint32_t filter) {
    const HANDLE handle = FindFirstChangeNotificationW(path.c_str(), watchSubtree, filter);
    // Failure here is INVALID_HANDLE_VALUE rather than null, so it is mapped to nullptr.
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool NextChangeNotification(KernelHandle handle) {
    return FindNextChangeNotification(handle);
}

bool CloseChangeNotification(KernelHandle handle) {
    return FindCloseChangeNotification(handle);
}

WaitResult WaitFor(KernelHandle handle, std::uint32_t milliseconds) {
    switch (WaitForSingleObject(handle, milliseconds)) {
    case WAIT_OBJECT_0:
        return WaitResult::Signalled;
    case WAIT_TIMEOUT:
        return WaitResult::TimedOut;
    // Any other result, WAIT_FAILED among them, counts as a failure.
    default:
        return WaitResult::Failed;
    }
}

} // namespace platform::win32
