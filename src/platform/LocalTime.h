#pragma once

#include <cstdint>
#include <ctime>

// The host's local time, as the user's clock reads it.
namespace platform {

// `seconds` since the epoch as a local date and time; false when the host cannot say.
bool ToLocalTime(std::int64_t seconds, std::tm& out);

// A local date and time as seconds since the epoch, the daylight-saving flag worked out by
// the host; false when it names no time the host can hold.
bool FromLocalTime(const std::tm& local, std::int64_t& seconds);

} // namespace platform
