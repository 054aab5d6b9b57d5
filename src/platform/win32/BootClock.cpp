/*
 * Time since system start in milliseconds, from the 64-bit tick count.
 */
#include "platform/BootClock.h"

#include <windows.h>

namespace platform {

BootClock::time_point BootClock::now() noexcept {
    return time_point(std::chrono::milliseconds(GetTickCount64()));
}

} // namespace platform
