// Paths in the \\?\ form, of any length: the user's folders made absolute, and the names
// inside an open folder reached from the path it was opened by. Only that form keeps a
// trailing dot or space, which any other form strips, reaching another entry.
#include "platform/win32/HostState.h"
#include "platform/win32/WideText.h"

#include <winternl.h>

#include <algorithm>
#include <vector>

namespace platform::win32 {
namespace {

// The system's own name of the object: "\??\C:\..." or "\Device\...", both reachable
// in the \\?\ form.
std::optional<std::wstring> objectPath(HANDLE handle) {
    std::vector<char> buffer(sizeof(UNICODE_STRING) + 65536);
    ULONG returned = 0;
    if (NtQueryObject(handle, OBJECT_INFORMATION_CLASS(1) /* ObjectNameInformation */,
                      buffer.data(), ULONG(buffer.size()), &returned) != 0)
        return std::nullopt;
    const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
    std::wstring path(name->Buffer, name->Length / sizeof(wchar_t));
    if (path.rfind(L"\\??\\", 0) == 0)
        return L"\\\\?\\" + path.substr(4);
    return L"\\\\?\\GLOBALROOT" + path;
}

// A name as the system can take it: one path component, and text it can hold.
std::optional<std::wstring> componentName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("\\/\0", 3)) != std::string::npos)
        return std::nullopt;
    std::wstring wide = WideName(name);
    if (wide.empty())
        return std::nullopt;
    return wide;
}

} // namespace

std::wstring longPath(const std::wstring& path) {
    if (path.rfind(L"\\\\?\\", 0) == 0)
        return path;
    DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return path;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return path;
    full.resize(length);
    if (full.rfind(L"\\\\.\\", 0) == 0)
        return full; // a device path: not a folder, and opening it will say so
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::optional<std::wstring> pathOf(const Folder& folder) {
    if (auto known = rememberedPath(handleOf(folder)))
        return known;
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handleOf(folder), path.data(),
                                                       DWORD(path.size()), VOLUME_NAME_DOS);
        // Wine gives up on paths longer than MAX_PATH; the object's own name serves.
        if (length == 0 && GetLastError() == ERROR_MORE_DATA)
            return objectPath(handleOf(folder));
        if (length == 0)
            return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

// "\\?\C:" and "\\?\UNC\server\share", without a closing separator.
bool isRoot(const std::wstring& path) {
    if (path.size() == 6 && path[5] == L':')
        return true;
    const std::wstring unc = L"\\\\?\\UNC\\";
    return path.rfind(unc, 0) == 0 &&
           std::count(path.begin() + std::ptrdiff_t(unc.size()), path.end(), L'\\') <= 1;
}

std::wstring join(const std::wstring& folder, const std::wstring& name) {
    if (!folder.empty() && folder.back() == L'\\')
        return folder + name;
    return folder + L'\\' + name;
}

std::error_code pathIn(const Folder& folder, const std::string& name, std::wstring& out) {
    const auto component = componentName(name);
    if (!component)
        return WindowsError(ERROR_INVALID_NAME);
    const auto folderPath = pathOf(folder);
    if (!folderPath)
        return LastWindowsError();
    out = join(*folderPath, *component);
    return {};
}

} // namespace platform::win32
