#include "forms/win32/MessageLoop.h"

namespace win32ui {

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
