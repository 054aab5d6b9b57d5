#pragma once

#include <string>
#include <string_view>

namespace platform {

// Text from outside (a file name, an argument) as it may be shown on a line of output or
// of the log: a line break or a control character in it must not forge a line or move a
// terminal's cursor. "\n", "\r" and "\t" read as such, other control bytes as "\xNN", and
// "\" is doubled where it is not the path separator, so that an escape cannot be faked by
// a name that spells one.
std::string Printable(std::string_view text);

} // namespace platform
