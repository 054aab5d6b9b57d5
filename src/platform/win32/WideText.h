#pragma once

#include <string>

// The program's texts are UTF-8; the Windows calls it makes take UTF-16.
namespace platform::win32 {

// Text that is not valid UTF-8 (or UTF-16) converts to nothing: the callers refuse it
// rather than let the system guess at a name.
std::wstring Wide(const std::string& text);
std::string Utf8(const std::wstring& text);

// True when `text` is valid UTF-8 (the empty text is).
bool IsUtf8(const std::string& text);

// File names may hold UTF-16 that is not valid (a lone surrogate). These two carry such a
// unit as the three bytes UTF-8 would give it, so every name on disk converts and comes
// back exactly; valid text converts as Wide and Utf8 do. Bytes that are no UTF-8 at all
// convert to nothing.
std::wstring WideName(const std::string& name);
std::string NameUtf8(const std::wstring& name);

} // namespace platform::win32
