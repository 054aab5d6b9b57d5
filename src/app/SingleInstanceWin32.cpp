#include "app/SingleInstanceWin32.h"

#include <sddl.h>

namespace {

// The user's security identifier as text ("S-1-5-21-..."), empty when it cannot be read.
std::wstring UserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::wstring text;
    if (size > 0) {
        std::string buffer(size, '\0');
        if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
            const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
            wchar_t* sid = nullptr;
            if (ConvertSidToStringSidW(user->User.Sid, &sid)) {
                text = sid;
                LocalFree(sid);
            }
        }
    }
    CloseHandle(token);
    return text;
}

// The main window of another process of this program on this desktop.
HWND FirstWindow(const wchar_t* windowClass) {
    for (HWND window = FindWindowExW(nullptr, nullptr, windowClass, nullptr); window;
         window = FindWindowExW(nullptr, window, windowClass, nullptr)) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process != GetCurrentProcessId())
            return window;
    }
    return nullptr;
}

} // namespace

SingleInstanceWin32::SingleInstanceWin32(const std::wstring& name) {
    // "Local\" is the session's own namespace: another desktop session of the same user
    // runs a program of its own. The user's identity keeps another user's program, started
    // in this session with "Run as", apart.
    const std::wstring sid = UserSid();
    mutexName_ = L"Local\\" + name + L"." + (sid.empty() ? L"unknown-user" : sid);
}

SingleInstanceWin32::~SingleInstanceWin32() {
    if (mutex_)
        CloseHandle(mutex_);
}

SingleInstanceWin32::Outcome SingleInstanceWin32::Claim(const wchar_t* windowClass,
                                                        UINT showMessage, LRESULT answer,
                                                        DWORD patience, DWORD busyPatience) {
    mutex_ = CreateMutexW(nullptr, FALSE, mutexName_.c_str());
    const DWORD error = GetLastError();
    if (mutex_ && error != ERROR_ALREADY_EXISTS)
        return First;
    if (mutex_) {
        CloseHandle(mutex_);
        mutex_ = nullptr;
    }
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED)
        return Unguarded;

    // The first program may be starting: its window comes a moment after the mutex, and
    // answers once its behaviour is connected. A window that is there but busy (a copy
    // onto a slow disk lets its events through only every so often) is waited for longer:
    // it answers when it gets to it, and the hand-over is what the user asked for.
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (HWND window = FirstWindow(windowClass)) {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            // This start came from the user; it may hand the foreground on.
            AllowSetForegroundWindow(process);
            const ULONGLONG deadline = start + patience + busyPatience;
            DWORD_PTR result = 0;
            const UINT wait = UINT(now < deadline ? deadline - now : 0);
            if (SendMessageTimeoutW(window, showMessage, 0, 0, SMTO_NORMAL, wait, &result) &&
                LRESULT(result) == answer)
                return HandedOver;
            if (GetTickCount64() >= deadline)
                return NoAnswer;
        } else if (now >= start + patience) {
            return NoAnswer;
        }
        Sleep(100);
    }
}
