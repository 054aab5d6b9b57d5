#include "forms/win32/RunChannel.h"

#include "ProductInfo.h"
#include "forms/win32/MessageLoop.h"
#include "platform/win32/WideText.h"

namespace win32ui {

void Win32RunChannel::DoEvents() {
    const ULONGLONG now = GetTickCount64();
    if (now - lastEvents_ < 10)
        return;
    lastEvents_ = now;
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

void Win32RunChannel::MsgBox(const std::string& text) {
    // Owned by the main window even while it is hidden, so that the box cannot open behind
    // another program's window while a watch waits for its OK; a hidden owner cannot bring
    // it forward, so the box asks for the foreground itself then.
    const bool known = owner_ && IsWindow(owner_);
    const UINT flags =
        MB_OK | (known && IsWindowVisible(owner_) ? 0u : UINT(MB_SETFOREGROUND | MB_TOPMOST));
    MessageBoxW(known ? owner_ : nullptr, platform::win32::Wide(text).c_str(),
                platform::win32::Wide(product::kName).c_str(), flags);
}

} // namespace win32ui
