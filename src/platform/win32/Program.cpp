/*
 * Reads the running program's path with GetModuleFileNameW and derives from it, in UTF-8, the full
 * path, the containing folder and the name without an ".exe" ending; each call reads the path
 * afresh.
 */
#include "platform/Program.h"

#include "platform/win32/WideText.h"

#include <windows.h>

namespace platform::program {
namespace {

// Paths in the \\?\ form can be far longer than MAX_PATH.
constexpr DWORD kLongestPath = 32768;

std::wstring modulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= kLongestPath)
            return {};
        // A length equal to the buffer's size means the path was cut short: the buffer doubles
        // from MAX_PATH until kLongestPath, then an empty path is returned.
        path.resize(path.size() * 2);
    }
}

std::wstring::size_type lastSeparator(const std::wstring& path) {
    return path.find_last_of(L"\\/");
}

} // namespace

std::string FilePath() {
    return win32::Utf8(modulePath());
}

std::string Folder() {
    const std::wstring path = modulePath();
    const auto slash = lastSeparator(path);
    if (slash == std::wstring::npos)
        return {};
    // A drive's root keeps its separator ("C:\"), as the folder of a program there reads.
    const bool root = slash == 2 && path[1] == L':';
    // "C:\app.exe" has its separator at 2 and gives "C:\"; "C:\tools\app.exe" gives "C:\tools".
    return win32::Utf8(path.substr(0, root ? slash + 1 : slash));
}

std::string BaseName() {
    const std::wstring path = modulePath();
    const auto slash = lastSeparator(path);
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // The ending matches in any letter case ("APP.EXE" gives "APP"), and a name that is only
    // ".exe" keeps it.
    if (name.size() > 4 &&
        CompareStringOrdinal(name.c_str() + name.size() - 4, 4, L".exe", 4, TRUE) == CSTR_EQUAL)
        name.resize(name.size() - 4);
    return win32::Utf8(name);
}

} // namespace platform::program
