#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace platform {

// How much one call of a file copy moves, and when the copy reports its progress: both
// measured in time, not bytes, so that a window that lets its events through at each
// report answers as often on a USB 1 stick as on an SSD. A call is sized from the rate the
// calls before it reached; the first one is a page, since nothing is known of the medium.
class CopyPace {
  public:
    using Clock = std::chrono::steady_clock;
    using Now = Clock::time_point (*)();

    // `largest`: the most one call may move (the buffer, or what the kernel takes well).
    explicit CopyPace(std::size_t largest, Now now = &Clock::now);

    // The bytes to ask for in the next call; the call's time counts from here.
    std::size_t next();
    // After the call moved `bytes`: true when the progress is due.
    bool moved(std::uint64_t bytes);

    // What a call aims to take, and the most time that may pass between two reports; on
    // a fast disk a report also comes every kReportBytes, for a progress that moves.
    static constexpr std::chrono::milliseconds kCallTime{5};
    static constexpr std::chrono::milliseconds kReportEvery{40};
    static constexpr std::uint64_t kReportBytes = 8u << 20;
    static constexpr std::size_t kSmallest = 4u << 10;

  private:
    Now now_;
    std::size_t largest_;
    std::size_t chunk_;
    Clock::time_point callStart_;
    Clock::time_point lastReport_;
    std::uint64_t sinceReport_ = 0;
};

} // namespace platform
