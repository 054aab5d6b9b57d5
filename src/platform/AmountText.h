#pragma once

#include <cstdint>
#include <string>

// Numbers as people read them in the window, the notifications and on the command line.
namespace platform {

// Thousands separated, as counts are read at a glance: "1,234,567".
std::string CountText(std::uint64_t n);

// Bytes for people: "1 byte", "512 bytes", "1.5 KiB", "3.2 GiB".
std::string ByteText(std::uint64_t bytes);

} // namespace platform
