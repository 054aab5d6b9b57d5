/*
 * Converts between the program's UTF-8 strings and the UTF-16 strings Windows takes. Wide and Utf8
 * use the system converters in strict mode, so any invalid input gives an empty result; IsUtf8 is
 * built on that. WideName and NameUtf8 do the conversion by hand, a code point at a time, so that
 * file names holding unpaired surrogates still round-trip.
 */
#include "platform/win32/WideText.h"

#include "platform/Utf8.h"

#include <windows.h>

#include <climits>

namespace platform::win32 {

std::wstring Wide(const std::string& text) {
    // The system converters take an int length, so text longer than INT_MAX is refused rather than
    // cut short.
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int size = int(text.size());
    // The explicit length means `needed` counts no terminating NUL, and an embedded NUL converts
    // like any other character.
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
    // Wide gives empty both for empty input and for invalid input, so the empty text has to be let
    // through here.
    return text.empty() || !Wide(text).empty();
}

std::string NameUtf8(const std::wstring& name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        char32_t c = name[i];
        // A valid pair joins into one code point, e.g. 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600; an unpaired surrogate goes on to AppendUtf8 unchanged.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
            name[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(name[++i]) - 0xDC00);
        platform::AppendUtf8(c, out);
    }
    return out;
}

std::wstring WideName(const std::string& name) {
    std::wstring out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto next = platform::NextCodePoint(name, i);
        if (!next)
            return {};
        const char32_t c = *next;
        // The inverse of the joining in NameUtf8: 0x1F600 - 0x10000 = 0xF600, which splits into
        // 0xD800 + 0x3D and 0xDC00 + 0x200.
        if (c >= 0x10000) {
            out += wchar_t(0xD800 + ((c - 0x10000) >> 10));
            out += wchar_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += wchar_t(c);
        }
    }
    return out;
}

} // namespace platform::win32
