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
    platform::SetMsgBoxHandler([](const std::string& text) {
        MessageBoxW(IsWindow(owner) && IsWindowVisible(owner) ? owner : nullptr,
                    platform::win32::Wide(text).c_str(),
                    platform::win32::Wide(product::kName).c_str(), MB_OK);
    });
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
