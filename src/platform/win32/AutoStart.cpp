#include "platform/AutoStart.h"

#include "platform/Program.h"
#include "platform/win32/WideText.h"

#include <windows.h>

namespace platform {
namespace {

// The per-user keys: every user may write them and Windows reads the first at log-on. The
// second, beside it, is read by no one and only keeps the entry while it is switched off.
constexpr wchar_t kActiveKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kParkingKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run-";

bool isValueName(const std::string& name) {
    return !name.empty() && name.find('\0') == std::string::npos && win32::IsUtf8(name);
}

// Windows reads the value as a command line: quoted, a path with spaces cannot start
// another program. A path holding a quote cannot be quoted and names no file anyway.
std::wstring commandLine(const std::string& path) {
    if (path.empty() || path.find_first_of(std::string("\"\0", 2)) != std::string::npos ||
        !win32::IsUtf8(path))
        return {};
    return L'"' + win32::Wide(path) + L'"';
}

bool setValue(HKEY key, const std::wstring& name, const std::wstring& data) {
    return RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          DWORD((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

HKEY openExisting(const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

} // namespace

void EnableAutoStart(const std::string& path, const std::string& valueName) {
    const std::wstring data = commandLine(path);
    if (!isValueName(valueName) || data.empty())
        return;
    const std::wstring name = win32::Wide(valueName);
    // A new profile may not have the Run key yet; Windows reads it once it is there.
    HKEY active = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kActiveKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &active, nullptr) != ERROR_SUCCESS)
        return;
    const bool written = setValue(active, name, data);
    RegCloseKey(active);
    // The parked entry goes only once the active one stands, so a failed write loses nothing.
    if (!written)
        return;
    if (HKEY parking = openExisting(kParkingKey)) {
        RegDeleteValueW(parking, name.c_str());
        RegCloseKey(parking);
    }
}

void DisableAutoStart(const std::string& path, const std::string& valueName) {
    if (!isValueName(valueName))
        return;
    const std::wstring name = win32::Wide(valueName);
    const std::wstring data = commandLine(path);
    if (!data.empty()) {
        if (HKEY parking = openExisting(kParkingKey)) {
            setValue(parking, name, data);
            RegCloseKey(parking);
        }
    }
    // Switched off means the program must not start at log-on, whether or not a copy could
    // be parked.
    if (HKEY active = openExisting(kActiveKey)) {
        RegDeleteValueW(active, name.c_str());
        RegCloseKey(active);
    }
}

std::string AutoStartPath() {
    const std::string file = program::FilePath();
    const auto slash = file.find_last_of('\\');
    // The separator goes in even after a folder that ends in one, as the entry has always
    // been written.
    return program::Folder() + '\\' + (slash == std::string::npos ? file : file.substr(slash + 1));
}

std::string AutoStartValueName() {
    return program::BaseName();
}

} // namespace platform
