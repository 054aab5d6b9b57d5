#include "forms/win32/Layout.h"

#include "platform/win32/WideText.h"

namespace win32ui {

int Pixels(int twips, int dpi) {
    return MulDiv(twips, dpi, 1440);
}

int DpiOf(HWND window) {
    // Per-monitor DPI where the system has it (Windows 10 and later, and Wine).
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (window && getDpiForWindow) {
        if (const UINT dpi = getDpiForWindow(window))
            return int(dpi);
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

RECT PixelRect(const Twips& place, int dpi, POINT origin) {
    const int left = origin.x + Pixels(place.left, dpi);
    const int top = origin.y + Pixels(place.top, dpi);
    return {left, top, left + Pixels(place.width, dpi), top + Pixels(place.height, dpi)};
}

void SetClientSize(HWND window, int width, int height, int dpi) {
    RECT frame{0, 0, Pixels(width, dpi), Pixels(height, dpi)};
    AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HFONT WindowFont(int dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    const wchar_t* face =
        metrics.lfMessageFont.lfFaceName[0] ? metrics.lfMessageFont.lfFaceName : L"MS Shell Dlg 2";
    return NamedFont(face, 825, dpi);
}

HFONT NamedFont(const wchar_t* face, int hundredthsOfPoint, int dpi) {
    LOGFONTW font{};
    font.lfHeight = -MulDiv(hundredthsOfPoint, dpi, 7200);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

HWND Find(const std::vector<NamedControl>& controls, std::string_view name) {
    for (const NamedControl& control : controls)
        if (control.name == name)
            return control.handle;
    return nullptr;
}

std::string TextOf(HWND window) {
    std::wstring text(std::size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    return platform::win32::Utf8(text);
}

void SetTextOf(HWND window, const std::string& text) {
    SetWindowTextW(window, platform::win32::Wide(text).c_str());
}

HINSTANCE Module() {
    return GetModuleHandleW(nullptr);
}

HICON ProgramIcon(int metric) {
    const int size = GetSystemMetrics(metric);
    return static_cast<HICON>(
        LoadImageW(Module(), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

} // namespace win32ui
