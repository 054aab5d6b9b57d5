#include "forms/win32/SecondaryWindows.h"

#include "platform/Hooks.h"

#include <string>

namespace win32ui {
namespace {

// Read control, query value, set value, create sub-key, enumerate sub-keys, notify,
// create link: the rights the key is opened with.
constexpr REGSAM kAccessMask = 0x2003F;

// A text value of HKEY_LOCAL_MACHINE: false when the key cannot be opened or the value
// cannot be read (missing, or over 1024 bytes); a value that is no text reads as empty.
bool ReadMachineText(const wchar_t* keyName, const wchar_t* valueName, std::wstring& text) {
    text.clear();
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName, 0, kAccessMask, &key) != ERROR_SUCCESS)
        return false;
    wchar_t buffer[1024] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    const LSTATUS read =
        RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS)
        return false;
    if (type == REG_SZ) {
        // A text stored with its closing NUL loses it; one stored without keeps all.
        std::size_t length = size / sizeof(wchar_t);
        if (length > 0 && buffer[length - 1] == L'\0')
            --length;
        text.assign(buffer, length);
    }
    return true;
}

bool Start(std::wstring commandLine) {
    if (commandLine.empty())
        return false;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started))
        return false;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

bool IsPlainFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes &
             (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

} // namespace

void StartSysInfo() {
    std::wstring path;
    if (ReadMachineText(L"SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", L"PATH", path)) {
        if (Start(path))
            return;
    } else if (ReadMachineText(L"SOFTWARE\\Microsoft\\Shared Tools Location", L"MSINFO", path) &&
               IsPlainFile(path + L"\\MSINFO32.EXE")) {
        if (Start(path + L"\\MSINFO32.EXE"))
            return;
    }
    platform::MsgBox("System Information Is Unavailable At This Time");
}

} // namespace win32ui
