#pragma once

#include <cstdint>
#include <system_error>

// The system's error codes (GetLastError) as error codes that compare equal to the
// portable conditions the engine tests for (std::errc::no_such_file_or_directory and the
// like) and read as the system's own text. The standard library of our compiler gives
// Windows codes neither.
namespace platform::win32 {

const std::error_category& WindowsCategory();
std::error_code WindowsError(std::uint32_t code);
// GetLastError() as an error code.
std::error_code LastWindowsError();

} // namespace platform::win32
