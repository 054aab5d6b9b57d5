#include "forms/win32/NotCopiedList.h"

#include "ProductInfo.h"
#include "forms/win32/Layout.h"
#include "platform/win32/WideText.h"

#include <commctrl.h>

#include <cstring>

namespace win32ui {
namespace {

constexpr wchar_t kClass[] = L"PellmoraNotCopied";
constexpr int kList = 10;
constexpr int kCopy = 11;

HWND open = nullptr;
HWND list = nullptr;
HFONT font = nullptr;

// The edit control wants "\r\n" between lines.
std::wstring WithReturns(const std::string& lines) {
    std::wstring text;
    for (const wchar_t c : platform::win32::Wide(lines)) {
        if (c == L'\n')
            text += L'\r';
        text += c;
    }
    return text;
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case DM_GETDEFID:
        return MAKELRESULT(IDOK, DC_HASDEFID);
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            DestroyWindow(window);
            return 0;
        }
        if (LOWORD(wParam) == kCopy) {
            const int length = GetWindowTextLengthW(list);
            std::wstring text(std::size_t(length) + 1, L'\0');
            GetWindowTextW(list, text.data(), length + 1);
            text.resize(std::size_t(length));
            CopyToClipboard(window, text);
            return 0;
        }
        break;
    case WM_DESTROY:
        if (window == open) {
            open = list = nullptr;
            DeleteObject(font);
            font = nullptr;
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

bool CopyToClipboard(HWND owner, const std::wstring& text) {
    if (!OpenClipboard(owner))
        return false;
    EmptyClipboard();
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool done = false;
    if (memory) {
        if (void* at = GlobalLock(memory)) {
            std::memcpy(at, text.c_str(), bytes);
            GlobalUnlock(memory);
            done = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        }
        if (!done)
            GlobalFree(memory);
    }
    CloseClipboard();
    return done;
}

HWND NotCopiedWindow() {
    return open;
}

HWND ShowNotCopied(HWND owner, const std::string& lines) {
    if (!open) {
        Register(kClass, Procedure);
        const int dpi = DpiOf(owner);
        const std::wstring title = platform::win32::Wide(product::kName) + L" - Items not copied";
        open = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kClass, title.c_str(),
                               WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                               CW_USEDEFAULT, 100, 100, owner, nullptr, Module(), nullptr);
        SetClientSize(open, 8400, 4320, dpi);
        CentreOver(open, owner);
        font = WindowFont(dpi);
        auto add = [&](const wchar_t* className, const wchar_t* caption, DWORD style,
                       const Twips& place, int id) {
            const RECT r = PixelRect(place, dpi);
            HWND control = CreateWindowExW(0, className, caption, WS_CHILD | WS_VISIBLE | style,
                                           r.left, r.top, r.right - r.left, r.bottom - r.top, open,
                                           reinterpret_cast<HMENU>(INT_PTR(id)), Module(), nullptr);
            SendMessageW(control, WM_SETFONT, WPARAM(font), FALSE);
            return control;
        };
        list = add(WC_EDITW, L"",
                   WS_BORDER | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                       ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                   {120, 120, 8160, 3480}, kList);
        add(WC_BUTTONW, L"&Copy", WS_TABSTOP | BS_PUSHBUTTON, {5640, 3720, 1275, 375}, kCopy);
        add(WC_BUTTONW, L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, {7005, 3720, 1275, 375}, IDOK);
    }
    SetWindowTextW(list, WithReturns(lines).c_str());
    ShowWindow(open, SW_SHOW);
    SetForegroundWindow(open);
    SetFocus(list);
    return open;
}

} // namespace win32ui
