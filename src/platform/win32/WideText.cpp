#include "platform/win32/WideText.h"

#include <windows.h>

#include <climits>

namespace platform::win32 {

std::wstring Wide(const std::string& text) {
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int size = int(text.size());
    const int needed =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (needed <= 0)
        return {};
    std::wstring wide(std::size_t(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), needed);
    return wide;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int size = int(text.size());
    const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size,
                                           nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return {};
    std::string narrow(std::size_t(needed), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, narrow.data(), needed,
                        nullptr, nullptr);
    return narrow;
}

bool IsUtf8(const std::string& text) {
    return text.empty() || !Wide(text).empty();
}

} // namespace platform::win32
