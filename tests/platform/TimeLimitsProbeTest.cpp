#include "platform/HostFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using platform::ProbeTimeLimits;
using platform::TimeLimits;

namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kFarBack = -(std::int64_t(1) << 33);    // the Linux probe
constexpr std::int64_t k1602 = -11'644'473'600 + 366 * 86'400; // the Windows probe
constexpr std::int64_t kFat1980 = 315'532'800;                 // 1980-01-01
constexpr std::int64_t kFat2107 = 4'354'819'198;               // 2107-12-31 23:59:58
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

using Volume = std::optional<std::int64_t> (*)(std::int64_t);

struct Case {
    const char* volume;
    Volume keeps;
    std::int64_t earliestProbe;
    TimeLimits expected;
};

std::optional<std::int64_t> exact(std::int64_t t) {
    return t;
}
// Even seconds from 1980 to 2107, rounded down, as FAT keeps them.
std::optional<std::int64_t> fat(std::int64_t t) {
    const std::int64_t even = t - (((t % 2) + 2) % 2);
    return std::clamp(even, kFat1980, kFat2107);
}
// Signed 32-bit seconds, clamped: volumes of the old inode format.
std::optional<std::int64_t> thirtyTwoBit(std::int64_t t) {
    return std::clamp(t, kInt32Min, kInt32Max);
}
// Far times come back as some unrelated time instead of the nearest one it can hold (FAT
// through some FUSE drivers): the future as 1970, the past as 2106.
std::optional<std::int64_t> garbled(std::int64_t t) {
    if (t < 0)
        return std::int64_t(std::numeric_limits<std::uint32_t>::max());
    if (t > std::int64_t(std::numeric_limits<std::uint32_t>::max()))
        return 0;
    return t;
}
std::optional<std::int64_t> refusing(std::int64_t) {
    return std::nullopt;
}

} // namespace

TEST(TimeLimitsProbe, ReadsTheStepAndRangeAVolumeKeepsAndIgnoresWhatTeachesNothing) {
    const std::vector<Case> cases = {
        {"exact, Linux probe", exact, kFarBack, {1, kMin, kMax}},
        {"exact, Windows probe", exact, k1602, {1, kMin, kMax}},
        {"FAT, Linux probe", fat, kFarBack, {2, kFat1980, kFat2107}},
        {"FAT, Windows probe", fat, k1602, {2, kFat1980, kFat2107}},
        {"32-bit", thirtyTwoBit, kFarBack, {1, kInt32Min, kInt32Max}},
        {"garbled", garbled, kFarBack, {1, kMin, kMax}},
        {"refusing", refusing, kFarBack, {1, kMin, kMax}},
    };
    for (const Case& c : cases) {
        const TimeLimits got = ProbeTimeLimits(c.keeps, c.earliestProbe);
        EXPECT_EQ(got.resolutionSeconds, c.expected.resolutionSeconds) << c.volume;
        EXPECT_EQ(got.earliest, c.expected.earliest) << c.volume;
        EXPECT_EQ(got.latest, c.expected.latest) << c.volume;
    }
}

TEST(TimeLimitsProbe, AVolumeIsAskedOnceButAFailedProbeIsTriedAgain) {
    struct InFlight {};
    platform::HostStateBase<InFlight> host;
    int probes = 0;
    const auto fatProbe = [&]() -> std::optional<TimeLimits> {
        ++probes;
        return ProbeTimeLimits(fat, kFarBack);
    };
    EXPECT_EQ(host.volumeTimeLimits(7, fatProbe).resolutionSeconds, 2);
    EXPECT_EQ(host.volumeTimeLimits(7, fatProbe).latest, kFat2107);
    EXPECT_EQ(probes, 1);

    // A folder it could not write to: the defaults, and the next folder asks again.
    const auto unwritable = [&]() -> std::optional<TimeLimits> {
        ++probes;
        return std::nullopt;
    };
    EXPECT_EQ(host.volumeTimeLimits(8, unwritable).resolutionSeconds, 1);
    EXPECT_EQ(host.volumeTimeLimits(8, fatProbe).resolutionSeconds, 2);
    EXPECT_EQ(probes, 3);
}
