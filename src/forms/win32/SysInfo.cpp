#include "controller/SysInfo.h"
#include "forms/win32/SecondaryWindows.h"

#include "platform/win32/WideText.h"

#include <string>

namespace win32ui {
namespace {

// Starts a command line in a normal window, without waiting for it.
bool Start(const std::string& commandLine) {
    std::wstring line = platform::win32::Wide(commandLine);
    if (line.empty())
        return false;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started))
        return false;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

// Hidden and system files do not count as present, as for a plain directory listing.
bool IsPlainFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(platform::win32::Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes &
             (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

} // namespace

void StartSysInfo() {
    controller::StartSysInfo({IsPlainFile, Start, '\\'});
}

} // namespace win32ui
