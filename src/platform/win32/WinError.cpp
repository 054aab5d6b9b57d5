/*
 * Wraps system error codes in a std::error_category of their own. Each code keeps its numeric
 * value, reads as the system's message text, and maps to a portable std::errc condition, so engine
 * code can compare it with portable conditions. WindowsError builds codes in this category, and
 * LastWindowsError builds one from GetLastError.
 */
#include "platform/win32/WinError.h"

#include "platform/win32/WideText.h"

#include <windows.h>

#include <string>

namespace platform::win32 {
namespace {

class Category : public std::error_category {
  public:
    const char* name() const noexcept override { return "windows"; }

    // FormatMessageW allocates the buffer itself and stores its address in `text`, so the result
    // has to be released with LocalFree.
    std::string message(int code) const override {
        wchar_t* text = nullptr;
        const DWORD length =
            FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        // A zero length means the system has no text for the code; the fallback below then names
        // the number.
        std::wstring wide = length ? std::wstring(text, length) : std::wstring();
        LocalFree(text);
        // One line without the closing full stop, as the other platform's texts read.
        while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' ||
                                 wide.back() == L' ' || wide.back() == L'.'))
            wide.pop_back();
        if (wide.empty())
            return "system error " + std::to_string(static_cast<unsigned>(code));
        return Utf8(wide);
    }

    // This mapping is what makes a code in this category compare equal to a std::errc condition,
    // e.g. ERROR_PATH_NOT_FOUND == std::errc::no_such_file_or_directory. Several system codes fold
    // into one condition.
    std::error_condition default_error_condition(int code) const noexcept override {
        switch (DWORD(code)) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_NO_MORE_FILES:
            return std::errc::no_such_file_or_directory;
        case ERROR_ACCESS_DENIED:
        case ERROR_CANNOT_MAKE:
        case ERROR_NETWORK_ACCESS_DENIED:
            return std::errc::permission_denied;
        case ERROR_PRIVILEGE_NOT_HELD:
            return std::errc::operation_not_permitted;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return std::errc::file_exists;
        case ERROR_DIRECTORY:
            return std::errc::not_a_directory;
        case ERROR_DIR_NOT_EMPTY:
            return std::errc::directory_not_empty;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_PARAMETER:
            return std::errc::invalid_argument;
        case ERROR_FILENAME_EXCED_RANGE:
            return std::errc::filename_too_long;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::errc::no_space_on_device;
        case ERROR_WRITE_PROTECT:
            return std::errc::read_only_file_system;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_BUSY:
            return std::errc::device_or_resource_busy;
        case ERROR_NOT_SAME_DEVICE:
            return std::errc::cross_device_link;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            return std::errc::not_supported;
        case ERROR_CANT_RESOLVE_FILENAME:
        case ERROR_CANT_ACCESS_FILE:
            return std::errc::too_many_symbolic_link_levels;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return std::errc::not_enough_memory;
        case ERROR_TOO_MANY_OPEN_FILES:
            return std::errc::too_many_files_open;
        default:
            // A code not listed maps to a condition in this same category, so it compares equal to
            // no portable condition.
            return {code, *this};
        }
    }
};

} // namespace

const std::error_category& WindowsCategory() {
    // A single instance, because error categories are compared by address: every code must refer
    // to this same object.
    static const Category category;
    return category;
}

std::error_code WindowsError(std::uint32_t code) {
    return {int(code), WindowsCategory()};
}

std::error_code LastWindowsError() {
    // Must be called right after the failing call, before any other call that can change the
    // thread's last error.
    return WindowsError(GetLastError());
}

} // namespace platform::win32
