#include "forms/win32/SecondaryWindows.h"

#include "ProductInfo.h"
#include "platform/win32/WideText.h"

#include <commctrl.h>

#include <string>

namespace win32ui {
namespace {

constexpr wchar_t kHelpClass[] = L"PellmoraHelp";
constexpr wchar_t kAboutClass[] = L"PellmoraAbout";

// %1 stands for the product name.
constexpr wchar_t kHelpText[] =
    L"First choose weither to backup every (X) (Chosen by you) minutes, or when a folder "
    L"contents changes. Then choose the source directory using the list boxes or browse for "
    L"folder button. Then choose the destination directory using the list boxes or browse for "
    L"folder button. Remember the destination directory could be anything, a netdrive a usb "
    L"device such as a hard drive, a usb memory stick or just another folder. Decide weither "
    L"you want %1 to load with windows startup automatically using the Start with "
    L"windows option and click start, you are done.";

struct OpenWindow {
    HWND window = nullptr;
    HFONT font = nullptr;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    std::vector<NamedControl> controls;
};

OpenWindow help;
OpenWindow about;

void Forget(OpenWindow& open) {
    DeleteObject(open.font);
    if (open.bigIcon)
        DestroyIcon(open.bigIcon);
    if (open.smallIcon)
        DestroyIcon(open.smallIcon);
    open = OpenWindow{};
}

void GiveIcons(OpenWindow& open) {
    open.bigIcon = ProgramIcon(SM_CXICON);
    open.smallIcon = ProgramIcon(SM_CXSMICON);
    SendMessageW(open.window, WM_SETICON, ICON_BIG, LPARAM(open.bigIcon));
    SendMessageW(open.window, WM_SETICON, ICON_SMALL, LPARAM(open.smallIcon));
}

HWND Add(OpenWindow& open, const char* name, const wchar_t* className, const wchar_t* caption,
         DWORD style, const Twips& place, int id, int dpi) {
    const RECT r = PixelRect(place, dpi);
    HWND control = CreateWindowExW(0, className, caption, WS_CHILD | WS_VISIBLE | style, r.left,
                                   r.top, r.right - r.left, r.bottom - r.top, open.window,
                                   reinterpret_cast<HMENU>(INT_PTR(id)), Module(), nullptr);
    SendMessageW(control, WM_SETFONT, WPARAM(open.font), FALSE);
    open.controls.push_back({name, control});
    return control;
}

void Register(const wchar_t* name, WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (GetClassInfoExW(Module(), name, &windowClass))
        return;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = Module();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = name;
    RegisterClassExW(&windowClass);
}

// Labels on the window's own face.
LRESULT LabelColours(WPARAM deviceContext) {
    SetBkMode(HDC(deviceContext), TRANSPARENT);
    // The system's text colour for that face: a high-contrast theme changes both.
    SetTextColor(HDC(deviceContext), GetSysColor(COLOR_BTNTEXT));
    return LRESULT(GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT CALLBACK HelpProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CTLCOLORSTATIC)
        return LabelColours(wParam);
    if (message == WM_DESTROY && window == help.window)
        Forget(help);
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK AboutProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CTLCOLORSTATIC:
        return LabelColours(wParam);
    case DM_GETDEFID:
        // OK is the default button: Enter presses it.
        return MAKELRESULT(IDOK, DC_HASDEFID);
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            DestroyWindow(window);
            return 0;
        }
        if (LOWORD(wParam) == 2) {
            StartSysInfo();
            return 0;
        }
        break;
    case WM_DESTROY:
        if (window == about.window)
            Forget(about);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void MakeAbout(HWND owner) {
    Register(kAboutClass, AboutProcedure);
    const int dpi = DpiOf(owner);
    // A fixed dialog border with a close box, at a fixed spot of the screen.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    RECT frame = PixelRect({2340, 1935, 5730, 3555}, dpi);
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT);
    about.window = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kAboutClass, L"",
                                   style, frame.left, frame.top, frame.right - frame.left,
                                   frame.bottom - frame.top, owner, nullptr, Module(), nullptr);
    about.font = WindowFont(dpi);
    GiveIcons(about);

    // In the focus order: OK, the picture, System Info; then the labels and the line.
    Add(about, "cmdOK", WC_BUTTONW, L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, {4245, 2625, 1260, 345},
        IDOK, dpi);
    HWND picture = Add(about, "picIcon", WC_STATICW, L"", WS_TABSTOP | SS_ICON | SS_NOTIFY,
                       {240, 240, 300, 300}, 3, dpi);
    // The picture box takes the size of its picture.
    SendMessageW(picture, STM_SETICON, WPARAM(about.bigIcon), 0);
    Add(about, "cmdSysInfo", WC_BUTTONW, L"&System Info...", WS_TABSTOP | BS_PUSHBUTTON,
        {4260, 3075, 1245, 345}, 2, dpi);
    HWND title = Add(about, "lblTitle", WC_STATICW, L"", SS_LEFT | SS_NOPREFIX,
                     {1050, 240, 3885, 480}, 4, dpi);
    HWND version = Add(about, "lblVersion", WC_STATICW, L"", SS_LEFT | SS_NOPREFIX,
                       {1050, 780, 3885, 225}, 5, dpi);
    HWND description = Add(about, "lblDescription", WC_STATICW, L"", SS_LEFT | SS_NOPREFIX,
                           {1050, 1125, 3885, 1170}, 6, dpi);
    HWND disclaimer = Add(about, "lblDisclaimer", WC_STATICW, L"", SS_LEFT | SS_NOPREFIX,
                          {255, 2625, 3870, 825}, 7, dpi);
    // The etched separator between the description and the buttons.
    Add(about, "Line1", WC_STATICW, L"", SS_ETCHEDHORZ, {90, 2445, 5564, 30}, 8, dpi);

    // What the box shows is set as it loads.
    SetWindowTextW(about.window, (L"About " + platform::win32::Wide(product::kName)).c_str());
    SetWindowTextW(version, (L"Version " + std::to_wstring(product::kVersionMajor) + L"." +
                             std::to_wstring(product::kVersionMinor) + L"." +
                             std::to_wstring(product::kVersionPatch))
                                .c_str());
    SetWindowTextW(title, platform::win32::Wide(product::kName).c_str());
    SetWindowTextW(description, L"Automatically backup your files!");
    SetWindowTextW(disclaimer, platform::win32::Wide(product::kCopyright).c_str());
}

void MakeHelp() {
    Register(kHelpClass, HelpProcedure);
    const int dpi = DpiOf(nullptr);
    const DWORD style = WS_OVERLAPPEDWINDOW;
    RECT frame{0, 0, Pixels(6960, dpi), Pixels(1620, dpi)};
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_APPWINDOW);
    help.window = CreateWindowExW(WS_EX_APPWINDOW, kHelpClass,
                                  (platform::win32::Wide(product::kName) + L" help").c_str(), style,
                                  CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, nullptr, Module(), nullptr);
    help.font = WindowFont(dpi);
    GiveIcons(help);
    std::wstring text = kHelpText;
    text.replace(text.find(L"%1"), 2, platform::win32::Wide(product::kName));
    Add(help, "Label1", WC_STATICW, text.c_str(), SS_LEFT | SS_NOPREFIX, {120, 120, 6735, 1455}, 1,
        dpi);
}

} // namespace

HWND ShowHelp() {
    if (!help.window)
        MakeHelp();
    ShowWindow(help.window, SW_SHOW);
    SetForegroundWindow(help.window);
    return help.window;
}

HWND ShowAbout(HWND owner) {
    if (!about.window)
        MakeAbout(owner);
    ShowWindow(about.window, SW_SHOW);
    SetForegroundWindow(about.window);
    SetFocus(Find(about.controls, "cmdOK"));
    return about.window;
}

HWND HelpWindow() {
    return help.window;
}

HWND AboutWindow() {
    return about.window;
}

const std::vector<NamedControl>& HelpControls() {
    return help.controls;
}

const std::vector<NamedControl>& AboutControls() {
    return about.controls;
}

} // namespace win32ui
