/*
 * Turns text from the window or the settings store into numbers: WholeNumber does the strict,
 * overflow-checked parsing, and the check-box, truth and backup-period readers each map its
 * result, with anything unparsed read as 0 or false.
 */
#include "controller/NumberText.h"

#include <limits>

namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
} // namespace

std::optional<std::int64_t> WholeNumber(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Empty text, or a sign with no digits, is not a number.
    if (at == text.size())
        return std::nullopt;
    // Accumulated as a negative number, so the most negative value fits too.
    std::int64_t value = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Stops before value * 10 - digit would pass kMin; the division rounds toward zero, so
        // "-9223372036854775808" still fits, ending exactly at kMin.
        if (value < (kMin + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // Only kMin has no positive counterpart, so "9223372036854775808" is refused here.
        if (value == kMin)
            return std::nullopt;
        value = -value;
    }
    return value;
}

int CheckBoxValue(std::string_view text) {
    const std::optional<std::int64_t> value = WholeNumber(text);
    return value && *value >= 0 && *value <= 2 ? int(*value) : 0;
}

bool TruthValue(std::string_view text) {
    const std::optional<std::int64_t> value = WholeNumber(text);
    return value && *value != 0;
}

std::int32_t BackupPeriod(std::string_view minutes) {
    constexpr std::int64_t kMin16 = std::numeric_limits<std::int16_t>::min();
    constexpr std::int64_t kMax16 = std::numeric_limits<std::int16_t>::max();
    const std::optional<std::int64_t> value = WholeNumber(minutes);
    if (!value || *value < kMin16 || *value > kMax16)
        return 0;
    // For example, "5" gives 300 seconds and then 300000 ms; 547 minutes gives 32820 seconds, past
    // the 16-bit limit, so the result is 0.
    const std::int64_t seconds = *value * 60;
    if (seconds < kMin16 || seconds > kMax16)
        return 0;
    return std::int32_t(seconds) * 1000;
}
