/*
 * Reads CLOCK_BOOTTIME, which keeps counting while the system is suspended, as a time point.
 */
#include "platform/BootClock.h"

#include <time.h>

namespace platform {

BootClock::time_point BootClock::now() noexcept {
    struct timespec t {};
    ::clock_gettime(CLOCK_BOOTTIME, &t);
    return time_point(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
}

} // namespace platform
