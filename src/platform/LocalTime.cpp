/*
 * Converts between seconds since the epoch and the host's local calendar time, using each
 * platform's reentrant call that fills the caller's struct.
 */
#include "platform/LocalTime.h"

namespace platform {

bool ToLocalTime(std::int64_t seconds, std::tm& out) {
    const std::time_t t = std::time_t(seconds);
#ifdef _WIN32
    return localtime_s(&out, &t) == 0;
#else
    return localtime_r(&t, &out) != nullptr;
#endif
}

bool FromLocalTime(const std::tm& local, std::int64_t& seconds) {
    std::tm copy = local;
    // -1 makes mktime work out daylight saving itself, whatever flag the caller's struct held.
    copy.tm_isdst = -1;
    const std::time_t t = std::mktime(&copy);
    if (t == std::time_t(-1))
        return false;
    seconds = std::int64_t(t);
    return true;
}

} // namespace platform
