/*
 * Parses text as a signed whole number and derives option values from it. Each helper falls back
 * to a fixed value when the parse fails.
 */
#include "forms/NumberText.h"

#include <limits>

std::optional<std::int64_t> WholeNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    qsizetype at = 0;
    bool negative = false;
    // At most one sign is taken. Text that is only a sign, or that is empty after trimming, has no
    // digits and gives no number.
    if (at < trimmed.size() && (trimmed[at] == u'+' || trimmed[at] == u'-')) {
        negative = trimmed[at] == u'-';
        ++at;
    }
    if (at == trimmed.size())
        return std::nullopt;
    // Accumulated as a negative number, so the most negative value fits too.
    std::int64_t value = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (; at < trimmed.size(); ++at) {
        const char16_t c = trimmed[at].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Stops before value * 10 - digit would pass the minimum. The division truncates toward
        // zero, so this is the ceiling of (kMin + digit) / 10.
        if (value < (kMin + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // Example: "9223372036854775808" reaches kMin, which has no positive counterpart, so it is
        // refused; with a minus sign it is kept.
        if (value == kMin)
            return std::nullopt;
        value = -value;
    }
    return value;
}

int CheckBoxValue(const QString& text) {
    const std::optional<std::int64_t> value = WholeNumber(text);
    // Only 0, 1 and 2 pass; "3", "-1" and non-numbers give 0.
    return value && *value >= 0 && *value <= 2 ? int(*value) : 0;
}

bool TruthValue(const QString& text) {
    const std::optional<std::int64_t> value = WholeNumber(text);
    return value && *value != 0;
}

std::int32_t BackupPeriod(const QString& minutes) {
    constexpr std::int64_t kMin16 = std::numeric_limits<std::int16_t>::min();
    constexpr std::int64_t kMax16 = std::numeric_limits<std::int16_t>::max();
    const std::optional<std::int64_t> value = WholeNumber(minutes);
    if (!value || *value < kMin16 || *value > kMax16)
        return 0;
    // Example: 500 minutes give 30000 seconds, inside the 16-bit range, so 30000000 is returned;
    // 600 minutes give 36000 seconds and return 0.
    const std::int64_t seconds = *value * 60;
    if (seconds < kMin16 || seconds > kMax16)
        return 0;
    return std::int32_t(seconds) * 1000;
}
