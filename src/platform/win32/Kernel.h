#pragma once

#include <cstdint>
#include <string>

// The kernel's change-notification and wait calls, behind names that <windows.h> does not
// turn into macros, so they can be called beside platform/ChangeNotify.h, whose names are
// the Windows ones.
namespace platform::win32 {

using KernelHandle = void*;

// The handle of FindFirstChangeNotificationW, or nullptr when it failed.
KernelHandle FirstChangeNotification(const std::wstring& path, bool watchSubtree,
                                     std::uint32_t filter);
bool NextChangeNotification(KernelHandle handle);
bool CloseChangeNotification(KernelHandle handle);

enum class WaitResult { Signalled, TimedOut, Failed };
WaitResult WaitFor(KernelHandle handle, std::uint32_t milliseconds);

} // namespace platform::win32
