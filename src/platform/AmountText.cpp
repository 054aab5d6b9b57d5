/*
 * Turns counts and byte amounts into readable text: a comma before each group of three digits from
 * the right, and bytes from 1024 up scaled by 1024 into one-decimal KiB to TiB.
 */
#include "platform/AmountText.h"

#include <cstdio>

namespace platform {

std::string CountText(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string text;
    text.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma precedes digit i when a multiple of three digits follow it: for 1234567, before
        // the 2 and the 5.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

std::string ByteText(std::uint64_t bytes) {
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = double(bytes) / 1024;
    int unit = 0;
    // Stops at TiB, so larger amounts read as above 1024 TiB.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f %s", value, units[unit]);
    return buffer;
}

} // namespace platform
