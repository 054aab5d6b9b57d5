#include "platform/CopyPace.h"

#include <algorithm>

namespace platform {

CopyPace::CopyPace(std::size_t largest, Now now)
    : now_(now), largest_(std::max(largest, kSmallest)), chunk_(kSmallest), callStart_(now_()),
      lastReport_(callStart_) {}

std::size_t CopyPace::next() {
    callStart_ = now_();
    return chunk_;
}

bool CopyPace::moved(std::uint64_t bytes) {
    const Clock::time_point end = now_();
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(end - callStart_);
    // The rate of this call sizes the next, in whole pages; growing at most twofold, so
    // that one call served from a cache does not size the next for a medium that is not
    // that fast.
    std::uint64_t fits = largest_;
    if (took.count() > 0)
        fits = bytes * std::uint64_t(std::chrono::microseconds(kCallTime).count()) /
               std::uint64_t(took.count());
    fits = std::min<std::uint64_t>({fits, std::uint64_t(chunk_) * 2, largest_});
    chunk_ = std::max(kSmallest, std::size_t(fits) / kSmallest * kSmallest);
    sinceReport_ += bytes;
    if (end - lastReport_ < kReportEvery && sinceReport_ < kReportBytes)
        return false;
    lastReport_ = end;
    sinceReport_ = 0;
    return true;
}

} // namespace platform
