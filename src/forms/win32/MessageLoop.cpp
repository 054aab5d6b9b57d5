#include "forms/win32/MessageLoop.h"

#include "ProductInfo.h"
#include "platform/Hooks.h"
#include "platform/win32/WideText.h"

namespace win32ui {
namespace {

HWND owner = nullptr;

void RunPending() {
    static ULONGLONG last = 0;
    const ULONGLONG now = GetTickCount64();
    if (now - last < 10)
        return;
    last = now;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Kept for the loop that waits for it further down.
            PostQuitMessage(int(message.wParam));
            return;
        }
        if (!DialogMessage(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

} // namespace

void InstallHooks(HWND window) {
    owner = window;
    platform::SetPendingEventsHandler(RunPending);
    platform::SetMsgBoxHandler([](const std::string& text) { ShowMessageBox(owner, text); });
}

void ShowMessageBox(HWND window, const std::string& text) {
    // Owned by the main window even while it is hidden, so that the box cannot open behind
    // another program's window while a watch waits for its OK; a hidden owner cannot bring
    // it forward, so the box asks for the foreground itself then.
    const bool known = window && IsWindow(window);
    const UINT flags =
        MB_OK | (known && IsWindowVisible(window) ? 0u : UINT(MB_SETFOREGROUND | MB_TOPMOST));
    MessageBoxW(known ? window : nullptr, platform::win32::Wide(text).c_str(),
                platform::win32::Wide(product::kName).c_str(), flags);
}

bool DialogMessage(MSG& message) {
    if (!message.hwnd)
        return false;
    HWND top = GetAncestor(message.hwnd, GA_ROOT);
    return top && IsDialogMessageW(top, &message);
}

int RunMessageLoop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!DialogMessage(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return int(message.wParam);
}

} // namespace win32ui
