// A copy's calls and reports paced by time: a throttled medium read through the pace, on a
// clock the test moves by what each call would take at the medium's rate.
#include "platform/CopyPace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace {

using platform::CopyPace;
using Clock = CopyPace::Clock;

Clock::time_point fakeNow;
Clock::time_point FakeNow() {
    return fakeNow;
}

struct Medium {
    const char* name;
    double bytesPerSecond;
    double laterBytesPerSecond; // from the middle of the file on
};

struct Copied {
    std::chrono::microseconds longestCall{0};
    std::chrono::microseconds longestSilence{0};
    int reports = 0;
};

// Copies `size` bytes from `medium` through a pace whose calls move at most `largest`.
Copied Copy(const Medium& medium, std::uint64_t size, std::size_t largest) {
    fakeNow = Clock::time_point{};
    CopyPace pace(largest, &FakeNow);
    Copied copied;
    Clock::time_point lastReport = fakeNow;
    for (std::uint64_t done = 0; done < size;) {
        const std::uint64_t n = std::min<std::uint64_t>(pace.next(), size - done);
        const double rate = done < size / 2 ? medium.bytesPerSecond : medium.laterBytesPerSecond;
        const std::chrono::microseconds took{std::int64_t(double(n) / rate * 1e6)};
        fakeNow += took;
        done += n;
        copied.longestCall = std::max(copied.longestCall, took);
        if (pace.moved(n)) {
            ++copied.reports;
            copied.longestSilence = std::max(
                copied.longestSilence,
                std::chrono::duration_cast<std::chrono::microseconds>(fakeNow - lastReport));
            lastReport = fakeNow;
        }
    }
    return copied;
}

TEST(CopyPace, OnEveryMediumAReportComesWithinATenthOfASecond) {
    const Medium media[] = {
        {"an SSD", 2e9, 2e9},
        {"a disk", 150e6, 150e6},
        {"a slow USB stick", 1e6, 1e6},
        {"a floppy-slow network share", 100e3, 100e3},
        {"a stick that slows down tenfold", 20e6, 2e6},
    };
    for (const Medium& medium : media) {
        for (std::size_t largest : {std::size_t(1u << 20), std::size_t(8u << 20)}) {
            SCOPED_TRACE(::testing::Message() << medium.name << ", calls of up to " << largest);
            const std::uint64_t size = std::uint64_t(std::max(2.0, medium.bytesPerSecond * 4));
            const Copied copied = Copy(medium, size, largest);
            EXPECT_LE(copied.longestSilence, std::chrono::milliseconds(100));
            EXPECT_LE(copied.longestCall, std::chrono::milliseconds(100));
            EXPECT_GT(copied.reports, 4 * 5) << "a four-second copy reports more than 5 a second";
        }
    }
}

TEST(CopyPace, AFastDiskIsCopiedInTheLargestCallsAndReportsEveryFewMegabytes) {
    fakeNow = Clock::time_point{};
    CopyPace pace(8u << 20, &FakeNow);
    std::size_t last = 0;
    int reports = 0;
    // 4 GB/s for 1 GiB.
    for (std::uint64_t done = 0; done < (1u << 30);) {
        last = pace.next();
        fakeNow += std::chrono::microseconds(last / 4000);
        done += last;
        reports += pace.moved(last);
    }
    EXPECT_EQ(last, std::size_t(8u << 20));
    // About one report every 8 MiB (128 in all), a few more where the time was up first.
    EXPECT_GE(reports, 120);
    EXPECT_LE(reports, 140);
}

} // namespace
