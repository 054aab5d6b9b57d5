/*
 * Places and styles Win32 controls that controller::windows describes in twips, and draws the
 * program's icons. Positions go from twips to pixels at a window's DPI, at 1440 twips an inch.
 * ShownPlace gives a control's pixel rectangle, ClassFor its class and style, and CreateControl
 * builds it and sets its font. The other helpers size and centre windows, build fonts, restore or
 * remove themes so captions stay readable, find controls by name, convert text between UTF-8 and
 * UTF-16, register window classes, and load icons. FailedProgramIcon draws a disc with a bar and a
 * dot over the program icon.
 */
#include "forms/win32/Layout.h"

#include "platform/win32/WideText.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace win32ui {

// MulDiv rounds to the nearest pixel with a 64-bit intermediate: 2685 twips at 96 DPI gives 2685 ×
// 96 / 1440 = 179.
int Pixels(int twips, int dpi) {
    return MulDiv(twips, dpi, 1440);
}

// The function is looked up at run time and cached in a static, so the program still loads where
// it is missing. Otherwise the screen's horizontal DPI is used, or 96 when that reports nothing.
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

// Width and height are converted on their own rather than derived from right and bottom edges, so
// a control keeps the same pixel size wherever it sits.
RECT PixelRect(const Twips& place, int dpi, POINT origin) {
    const int left = origin.x + Pixels(place.left, dpi);
    const int top = origin.y + Pixels(place.top, dpi);
    return {left, top, left + Pixels(place.width, dpi), top + Pixels(place.height, dpi)};
}

// Centres over the owner when it is shown and not minimised, otherwise over the monitor's work
// area. The clamp keeps the window inside the work area; when the window is wider than the area
// (work 0..1000, width 1200), the upper bound max(0, -200) = 0 pins it to the left edge.
void CentreOver(HWND window, HWND owner) {
    const bool ownerShown = owner && IsWindowVisible(owner) && !IsIconic(owner);
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    if (!GetMonitorInfoW(MonitorFromWindow(ownerShown ? owner : window, MONITOR_DEFAULTTOPRIMARY),
                         &screen))
        return;
    RECT over = screen.rcWork;
    if (ownerShown)
        GetWindowRect(owner, &over);
    RECT frame{};
    GetWindowRect(window, &frame);
    const LONG width = frame.right - frame.left;
    const LONG height = frame.bottom - frame.top;
    const RECT& work = screen.rcWork;
    const LONG x = std::clamp((over.left + over.right - width) / 2, work.left,
                              std::max(work.left, work.right - width));
    const LONG y = std::clamp((over.top + over.bottom - height) / 2, work.top,
                              std::max(work.top, work.bottom - height));
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Width and height are client sizes in twips. The FALSE passed on means the window has no menu.
void SetClientSize(HWND window, int width, int height, int dpi) {
    const DWORD style = DWORD(GetWindowLongPtrW(window, GWL_STYLE));
    const DWORD exStyle = DWORD(GetWindowLongPtrW(window, GWL_EXSTYLE));
    const SIZE wanted{Pixels(width, dpi), Pixels(height, dpi)};
    // The frame at the DPI of the monitor the window is on, not the system's; Windows
    // before 10 has only the system's.
    using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = reinterpret_cast<AdjustForDpiFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    RECT frame{0, 0, wanted.cx, wanted.cy};
    if (!adjustForDpi || !adjustForDpi(&frame, style, FALSE, exStyle, UINT(dpi)))
        AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Where the system draws the frame at another size than it computes (a caption of more
    // lines, a theme's border), the client area is made exact by what it really is.
    RECT client{};
    GetClientRect(window, &client);
    // For example, a wanted client width of 400 that came out as 396 gives dx = 4, and the outer
    // frame grows by 4.
    const int dx = wanted.cx - client.right;
    const int dy = wanted.cy - client.bottom;
    if (dx != 0 || dy != 0) {
        RECT outer{};
        GetWindowRect(window, &outer);
        SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + dx,
                     outer.bottom - outer.top + dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// 825 is 8.25 pt in hundredths of a point. The caller owns the returned font.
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
    // The whole pixels below the size where it falls between two (8.25 pt is 16.5 pixels at
    // 144 DPI): rounded up, text grows faster than the twips it is laid out in, and captions
    // that fit at 96 DPI wrap or are cut at 144.
    font.lfHeight = -(hundredthsOfPoint * dpi / 7200);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

namespace ui = controller::windows;

// A control's place is relative to its container; the container's origin is converted on its own
// and added in pixels.
RECT PixelPlace(const ui::Window& window, const ui::Control& control, int dpi) {
    const ui::Place origin = ui::ContainerOrigin(window, control);
    return PixelRect(
        {control.place.left, control.place.top, control.place.width, control.place.height}, dpi,
        POINT{Pixels(origin.left, dpi), Pixels(origin.top, dpi)});
}

RECT ShownPlace(const ui::Window& window, const ui::Control& control, int dpi) {
    RECT r = PixelPlace(window, control, dpi);
    // A drop-down's height is its closed field; the list below it opens over the window.
    constexpr int kDropDownTwips = 2685;
    // Only drive lists are extended, since a combo box's created height covers its dropped list
    // too.
    if (control.kind == ui::Kind::DriveList)
        r.bottom += Pixels(kDropDownTwips, dpi);
    return r;
}

ControlClass ClassFor(const ui::Control& control) {
    // A tab index of 0 or less leaves the control out of the tab order.
    const DWORD focus = control.tabIndex > 0 ? WS_TABSTOP : 0;
    const DWORD textAlign = control.align == ui::Align::Right    ? ES_RIGHT
                            : control.align == ui::Align::Centre ? ES_CENTER
                                                                 : ES_LEFT;
    const DWORD labelAlign = control.align == ui::Align::Right    ? SS_RIGHT
                             : control.align == ui::Align::Centre ? SS_CENTER
                                                                  : SS_LEFT;
    switch (control.kind) {
    case ui::Kind::Label:
        return {WC_STATICW, focus | labelAlign | SS_NOPREFIX};
    case ui::Kind::TextBox:
        return {WC_EDITW, focus | ES_AUTOHSCROLL | textAlign};
    case ui::Kind::Button:
        return {WC_BUTTONW, focus | (control.defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)};
    case ui::Kind::CheckBox:
        // BS_3STATE is not automatic, so a click does not change the box's state; the program sets
        // it.
        return {WC_BUTTONW, focus | BS_3STATE};
    case ui::Kind::Frame:
        return {WC_BUTTONW, focus | BS_GROUPBOX};
    case ui::Kind::DriveList:
        return {WC_COMBOBOXW, focus | WS_VSCROLL | CBS_DROPDOWNLIST};
    case ui::Kind::FolderList:
        return {WC_LISTBOXW, focus | WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT};
    case ui::Kind::StatusBar:
        return {STATUSCLASSNAMEW, focus | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER};
    case ui::Kind::Picture:
        return {WC_STATICW, focus | SS_ICON | SS_NOTIFY};
    case ui::Kind::Line:
        return {WC_STATICW, focus | SS_ETCHEDHORZ};
    }
    // A kind not listed above becomes a plain static.
    return {WC_STATICW, focus};
}

HWND CreateControl(HWND parent, const ui::Window& window, const ui::Control& control, int dpi,
                   HFONT font) {
    const RECT r = ShownPlace(window, control, dpi);
    const ControlClass kind = ClassFor(control);
    // Text boxes are sunk into the window, where the user expects to type.
    const DWORD exStyle = control.kind == ui::Kind::TextBox ? WS_EX_CLIENTEDGE : 0;
    const std::wstring caption = platform::win32::Wide(control.caption);
    // The control id is passed as the child id, so the parent's notifications carry control.id.
    HWND made = CreateWindowExW(exStyle, kind.name, caption.c_str(),
                                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | kind.style, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, parent,
                                reinterpret_cast<HMENU>(INT_PTR(control.id)), Module(), nullptr);
    // FALSE skips a redraw, since the control was only just made.
    SendMessageW(made, WM_SETFONT, WPARAM(font), FALSE);
    return made;
}

// Returns a system colour brush, which the caller must not delete.
LRESULT StaticColours(HDC context) {
    SetTextColor(context, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(context, GetSysColor(COLOR_BTNFACE));
    SetBkMode(context, TRANSPARENT);
    return LRESULT(GetSysColorBrush(COLOR_BTNFACE));
}

namespace {

// Brightness as the eye sees it, 0 to 255.
int Brightness(COLORREF colour) {
    // Weights in thousandths: white gives 255, pure red 299 × 255 / 1000 = 76.
    return (299 * GetRValue(colour) + 587 * GetGValue(colour) + 114 * GetBValue(colour)) / 1000;
}

bool HighContrastOn() {
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof contrast;
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON);
}

} // namespace

// One decision covers every control, taken from the first control's parent. Text counts as
// readable when high contrast is off and the themed group-box caption differs from the button face
// by at least 64 in brightness; then the themes are restored, otherwise they are removed. Dark
// text of brightness 0 on a face of 240 differs by 240 and passes. With no theme to open, only
// high contrast decides.
void KeepTextReadable(std::initializer_list<HWND> controls) {
    if (controls.size() == 0)
        return;
    // The theme the controls would have: asked of their window, since they may have been
    // taken out of the theme before.
    bool readable = !HighContrastOn();
    if (HTHEME theme = OpenThemeData(GetParent(*controls.begin()), L"BUTTON")) {
        COLORREF caption = 0;
        if (SUCCEEDED(GetThemeColor(theme, BP_GROUPBOX, GBS_NORMAL, TMT_TEXTCOLOR, &caption))) {
            // Apart by a quarter of the scale at least, as dark text on a light face is.
            constexpr int kLeast = 64;
            readable = readable && std::abs(Brightness(caption) -
                                            Brightness(GetSysColor(COLOR_BTNFACE))) >= kLeast;
        }
        CloseThemeData(theme);
    }
    for (HWND control : controls) {
        // A class list that names no class leaves the control without a theme; an empty one
        // would not do under Wine, which keeps the list as an atom, and "" makes none.
        if (readable)
            SetWindowTheme(control, nullptr, nullptr);
        else
            SetWindowTheme(control, L" ", L" ");
        InvalidateRect(control, nullptr, TRUE);
    }
}

// A linear search; the first control of that name wins, and null means none.
HWND Find(const std::vector<NamedControl>& controls, std::string_view name) {
    for (const NamedControl& control : controls)
        if (control.name == name)
            return control.handle;
    return nullptr;
}

std::string TextOf(HWND window) {
    // One more character for the terminator; the resize keeps only what GetWindowTextW copied.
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

// If the class is already registered in this module nothing changes, so calling this again is
// harmless.
void Register(const wchar_t* name, WNDPROC procedure, UINT style) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (GetClassInfoExW(Module(), name, &windowClass))
        return;
    windowClass.style = style;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = Module();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour index plus one stands for that colour's brush, as Win32 window classes take
    // it.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = name;
    RegisterClassExW(&windowClass);
}

HICON ProgramIcon(int metric) {
    // The metric picks the size (for example the large or small icon size); the icon is resource 1
    // of this module.
    const int size = GetSystemMetrics(metric);
    return static_cast<HICON>(
        LoadImageW(Module(), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

namespace {

// The pixels of a bitmap as 32-bit BGRA rows, top row first.
std::vector<std::uint32_t> PixelsOf(HBITMAP bitmap, int size) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    // A negative height asks for rows top first; a short read empties the result, which callers
    // treat as no pixels.
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> pixels(std::size_t(size) * std::size_t(size));
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, UINT(size), pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != size)
        pixels.clear();
    return pixels;
}

} // namespace

// Returns a new icon the caller must destroy, or null when the program icon or its colour pixels
// cannot be had.
HICON FailedProgramIcon(int metric) {
    const int size = GetSystemMetrics(metric);
    HICON base = ProgramIcon(metric);
    if (!base)
        return nullptr;
    ICONINFO parts{};
    GetIconInfo(base, &parts);
    std::vector<std::uint32_t> pixels =
        parts.hbmColor ? PixelsOf(parts.hbmColor, size) : std::vector<std::uint32_t>();
    const std::vector<std::uint32_t> mask =
        parts.hbmMask ? PixelsOf(parts.hbmMask, size) : std::vector<std::uint32_t>();
    if (parts.hbmColor)
        DeleteObject(parts.hbmColor);
    if (parts.hbmMask)
        DeleteObject(parts.hbmMask);
    DestroyIcon(base);
    if (pixels.empty())
        return nullptr;
    // An icon without an alpha channel has its shape in the mask: black there is opaque.
    bool alpha = false;
    // If any pixel has a nonzero alpha byte, the icon carries alpha. Otherwise pixels are made
    // opaque where the mask is black, or everywhere when there is no mask.
    for (std::uint32_t p : pixels)
        alpha = alpha || (p >> 24) != 0;
    if (!alpha)
        for (std::size_t i = 0; i < pixels.size(); ++i)
            if (mask.empty() || (mask[i] & 0xFFFFFF) == 0)
                pixels[i] |= 0xFF000000u;

    // The disc takes the lower right 60%, as on the Linux edition's icon.
    const double d = size * 0.6, r = d / 2, cx = size - r, cy = size - r;
    const double top = size - d, bar = std::max(1.5, d / 6);
    const double ring = std::max(1.0, size / 16.0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double from = std::hypot(px - cx, py - cy);
            if (from > r)
                continue;
            const bool inBar = std::abs(px - cx) < bar / 2 &&
                               ((py >= top + d * 0.18 && py < top + d * 0.58) ||
                                (py >= top + d * 0.68 && py < top + d * 0.68 + bar));
            const bool white = inBar || from > r - ring;
            pixels[std::size_t(y) * std::size_t(size) + std::size_t(x)] =
                white ? 0xFFFFFFFFu : 0xFFD01010u;
        }

    // Bit fields with an alpha mask make the section a 32-bit bitmap with alpha; the negative
    // height puts rows top first, matching `pixels`, so they are copied straight in.
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = size;
    header.bV5Height = -size;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                     &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!color)
        return nullptr;
    std::copy(pixels.begin(), pixels.end(), static_cast<std::uint32_t*>(bits));
    // The mask, for whoever draws without the alpha channel: set where nothing is drawn.
    const int stride = ((size + 15) / 16) * 2;
    std::vector<BYTE> maskBits(std::size_t(stride) * std::size_t(size), 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if ((pixels[std::size_t(y) * std::size_t(size) + std::size_t(x)] >> 24) == 0)
                maskBits[std::size_t(y) * std::size_t(stride) + std::size_t(x / 8)] |=
                    BYTE(0x80 >> (x % 8));
    HBITMAP monochrome = CreateBitmap(size, size, 1, 1, maskBits.data());
    // CreateIconIndirect copies both bitmaps, so they are deleted afterwards.
    ICONINFO made{TRUE, 0, 0, monochrome, color};
    HICON icon = CreateIconIndirect(&made);
    DeleteObject(color);
    DeleteObject(monochrome);
    return icon;
}

} // namespace win32ui
