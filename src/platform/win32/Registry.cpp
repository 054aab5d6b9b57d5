#include "platform/Registry.h"
#include "platform/OpenKeyTable.h"

#include "platform/win32/WideText.h"

#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace platform::registry {
namespace {

std::optional<HKEY> rootKey(Key root) {
    switch (root) {
    case kClassesRoot:
        return HKEY_CLASSES_ROOT;
    case kCurrentUser:
        return HKEY_CURRENT_USER;
    case kLocalMachine:
        return HKEY_LOCAL_MACHINE;
    case kUsers:
        return HKEY_USERS;
    default:
        return std::nullopt;
    }
}

// The system's key handles are pointers; callers hold 32-bit numbers.
OpenKeyTable<HKEY>& handles() {
    static OpenKeyTable<HKEY> table;
    return table;
}

bool isStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Text data in UTF-8, keeping exactly the characters stored: a terminating NUL stays one
// byte, and a string stored without one gains none. An odd trailing byte is dropped, as
// it is no character.
std::string utf8Data(const std::vector<BYTE>& raw) {
    std::wstring wide(raw.size() / sizeof(wchar_t), L'\0');
    std::memcpy(wide.data(), raw.data(), wide.size() * sizeof(wchar_t));
    std::string text;
    std::size_t start = 0;
    // Converted piece by piece between NULs, which the conversion would not carry.
    while (start <= wide.size()) {
        const std::size_t nul = wide.find(L'\0', start);
        const std::size_t end = nul == std::wstring::npos ? wide.size() : nul;
        text += win32::Utf8(wide.substr(start, end - start));
        if (nul == std::wstring::npos)
            break;
        text += '\0';
        start = nul + 1;
    }
    return text;
}

} // namespace

long OpenKey(Key root, const std::string& subKey, std::uint32_t options, std::uint32_t /*access*/,
             Key* result) {
    if (!result)
        return kInvalidParameter;
    const std::optional<HKEY> parent = rootKey(root);
    if (!parent)
        return kInvalidHandle;
    if (subKey.find('\0') != std::string::npos || !win32::IsUtf8(subKey))
        return kNotFound;
    // Reading is all the view does: asking for more would fail for an ordinary user below
    // HKEY_LOCAL_MACHINE and gain nothing.
    HKEY key = nullptr;
    const LSTATUS status =
        RegOpenKeyExW(*parent, win32::Wide(subKey).c_str(), options, KEY_QUERY_VALUE, &key);
    if (status != ERROR_SUCCESS)
        return status;
    *result = handles().add(key);
    return kSuccess;
}

long QueryValue(Key key, const std::string& valueName, std::uint32_t* type, char* data,
                std::uint32_t* size) {
    const std::optional<HKEY> open = handles().find(key);
    if (!open)
        return kInvalidHandle;
    if (valueName.find('\0') != std::string::npos || !win32::IsUtf8(valueName))
        return kNotFound;
    const std::wstring name = win32::Wide(valueName);

    // The whole value, however large, so its size in UTF-8 can be told.
    std::vector<BYTE> raw;
    DWORD rawType = REG_NONE;
    // A value that keeps growing while it is read is given up on after a few tries.
    for (int attempt = 0;; ++attempt) {
        if (attempt == 8)
            return kMoreData;
        DWORD bytes = DWORD(raw.size());
        const LSTATUS status = RegQueryValueExW(*open, name.c_str(), nullptr, &rawType,
                                                raw.empty() ? nullptr : raw.data(), &bytes);
        if (status == ERROR_SUCCESS && (!raw.empty() || bytes == 0)) {
            raw.resize(bytes);
            break;
        }
        if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA)
            return status;
        raw.resize(bytes);
    }

    const std::string value =
        isStringType(rawType) ? utf8Data(raw) : std::string(raw.begin(), raw.end());
    return HandOutValue(value, rawType, type, data, size);
}

long CloseKey(Key key) {
    const std::optional<HKEY> open = handles().take(key);
    if (!open)
        return kInvalidHandle;
    return RegCloseKey(*open);
}

} // namespace platform::registry
