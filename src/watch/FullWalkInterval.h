#pragma once

#include <charconv>
#include <chrono>
#include <optional>
#include <string_view>

// How often repeated runs walk both trees in full although no change was heard of: for the
// changes no notification reports. The window program reads it from the stored setting
// "config"/"fullWalkMinutes", pellmora-sync from that setting or its option --full-walk.
inline constexpr std::chrono::minutes kDefaultFullWalk{60};

// A whole number of minutes, 0 for every run; none for any other text. Beyond six digits
// (about two years) a number is more likely a slip than a wish.
inline std::optional<std::chrono::minutes> ParseFullWalkMinutes(std::string_view text) {
    unsigned minutes = 0;
    const char* end = text.data() + text.size();
    if (text.empty() || text.size() > 6 || std::from_chars(text.data(), end, minutes).ptr != end)
        return std::nullopt;
    return std::chrono::minutes(minutes);
}
