#pragma once

#include <chrono>

// Time that goes on while the computer sleeps. std::chrono::steady_clock stops during
// suspend on Linux (CLOCK_MONOTONIC), so an interval counted with it stretches on a laptop
// that sleeps most of the day; this clock counts the sleep as well.
namespace platform {

struct BootClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<BootClock>;
    static constexpr bool is_steady = true;
    // Linux: CLOCK_BOOTTIME. Windows: GetTickCount64, which goes on through sleep and
    // hibernation (QueryUnbiasedInterruptTime does not).
    static time_point now() noexcept;
};

} // namespace platform
