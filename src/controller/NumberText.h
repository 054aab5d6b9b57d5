#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Whole numbers typed into the window or found in the settings store: blanks around, an
// optional sign, then decimal digits and nothing else. Anything else is not a number.
std::optional<std::int64_t> WholeNumber(std::string_view text);

// A stored check-box value: 0, 1 or 2; any other text counts as unticked (0).
int CheckBoxValue(std::string_view text);

// A stored truth value: a number other than 0 is true; 0 and anything that is not a
// number are false.
bool TruthValue(std::string_view text);

// The timer period for a minutes text, in milliseconds: the minutes as a 16-bit number,
// times 60 in 16-bit arithmetic, then times 1000 in 32-bit arithmetic. 0 when the text is
// not a number or either 16-bit step overflows (so -546 to 546 minutes pass).
std::int32_t BackupPeriod(std::string_view minutes);
