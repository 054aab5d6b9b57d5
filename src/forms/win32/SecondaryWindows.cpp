#include "forms/win32/SecondaryWindows.h"

#include "forms/win32/RunChannel.h"
#include "platform/win32/WideText.h"

#include <commctrl.h>

#include <string>
#include <utility>

namespace win32ui {
namespace {

namespace ui = controller::windows;

constexpr wchar_t kHelpClass[] = L"PellmoraHelp";
constexpr wchar_t kAboutClass[] = L"PellmoraAbout";

struct OpenWindow {
    const ui::Window* description = nullptr;
    HWND window = nullptr;
    HFONT font = nullptr;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    std::vector<NamedControl> controls; // in the order of the description
};

OpenWindow help;
OpenWindow about;
platform::RunChannel* aboutBoxes = nullptr;
// The About box's control that had the focus when the box was last left.
HWND aboutFocus = nullptr;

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

// The window's client size and every control of its description, in the focus order the
// description gives.
void Build(OpenWindow& open, const ui::Window& description, int dpi) {
    open.description = &description;
    open.font = WindowFont(dpi);
    SetClientSize(open.window, description.width, description.height, dpi);
    GiveIcons(open);
    for (const ui::Control& control : description.controls)
        open.controls.push_back(
            {control.name, CreateControl(open.window, description, control, dpi, open.font)});
}

// Shown on a monitor of another DPI: the same twips in that monitor's pixels, the font
// at its size there.
void Relayout(OpenWindow& open, int dpi, const RECT& suggested) {
    SetWindowPos(open.window, nullptr, suggested.left, suggested.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const HFONT old = std::exchange(open.font, WindowFont(dpi));
    const ui::Window& description = *open.description;
    for (std::size_t i = 0; i < open.controls.size(); ++i) {
        const ui::Control& control = description.controls[i];
        const RECT r = ShownPlace(description, control, dpi);
        // A picture box keeps the size of its picture.
        const UINT size = control.kind == ui::Kind::Picture ? SWP_NOSIZE : 0;
        SetWindowPos(open.controls[i].handle, nullptr, r.left, r.top, r.right - r.left,
                     r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE | size);
        SendMessageW(open.controls[i].handle, WM_SETFONT, WPARAM(open.font), TRUE);
    }
    SetClientSize(open.window, description.width, description.height, dpi);
    DeleteObject(old);
}

LRESULT CALLBACK HelpProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CTLCOLORSTATIC)
        return StaticColours(HDC(wParam));
    if (message == WM_DPICHANGED && window == help.window) {
        Relayout(help, HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    }
    if (message == WM_DESTROY && window == help.window)
        Forget(help);
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK AboutProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CTLCOLORSTATIC:
        return StaticColours(HDC(wParam));
    case WM_DPICHANGED:
        if (window == about.window) {
            Relayout(about, HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        }
        break;
    case WM_ACTIVATE:
        // As a dialog does: the focus goes back to the button that had it when the box
        // lost the activation, to its own message box or to another program.
        if (window != about.window)
            break;
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (HWND focus = GetFocus(); focus && IsChild(window, focus))
                aboutFocus = focus;
        } else {
            SetFocus(aboutFocus && IsWindow(aboutFocus) && IsChild(window, aboutFocus)
                         ? aboutFocus
                         : Find(about.controls, "cmdOK"));
        }
        return 0;
    case DM_GETDEFID:
        // OK is the default button: Enter presses it.
        return MAKELRESULT(int(ui::Id::cmdOK), DC_HASDEFID);
    case WM_COMMAND:
        // The buttons by their own identifiers; IDOK and IDCANCEL are what Enter and Esc
        // send, and no button has them.
        switch (LOWORD(wParam)) {
        case int(ui::Id::cmdOK):
        case IDOK:
        case IDCANCEL:
            DestroyWindow(window);
            return 0;
        case int(ui::Id::cmdSysInfo): {
            Win32RunChannel own(window);
            StartSysInfo(aboutBoxes ? *aboutBoxes : own);
            return 0;
        }
        default:
            break;
        }
        break;
    case WM_DESTROY:
        if (window == about.window) {
            Forget(about);
            aboutFocus = nullptr;
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void SetText(const OpenWindow& open, const char* name, const std::string& text) {
    SetTextOf(Find(open.controls, name), text);
}

void MakeAbout(HWND owner) {
    Register(kAboutClass, AboutProcedure);
    const int dpi = DpiOf(owner);
    const ui::Window& description = ui::AboutWindow();
    // A fixed dialog border with a close box, at a fixed spot of the screen.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    RECT frame = PixelRect({2340, 1935, description.width, description.height}, dpi);
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    about.window = CreateWindowExW(exStyle, kAboutClass, L"", style, frame.left, frame.top,
                                   frame.right - frame.left, frame.bottom - frame.top, owner,
                                   nullptr, Module(), nullptr);
    Build(about, description, dpi);
    // The picture box takes the size of its picture.
    SendMessageW(Find(about.controls, "picIcon"), STM_SETICON, WPARAM(about.bigIcon), 0);

    // What the box shows is set as it loads.
    SetTextOf(about.window, ui::AboutCaption());
    SetText(about, "lblVersion", ui::AboutVersion());
    SetText(about, "lblTitle", ui::AboutTitle());
    SetText(about, "lblDescription", ui::AboutDescription());
    SetText(about, "lblDisclaimer", ui::AboutDisclaimer());
}

void MakeHelp() {
    Register(kHelpClass, HelpProcedure);
    const int dpi = DpiOf(nullptr);
    const ui::Window& description = ui::HelpWindow();
    const DWORD style = WS_OVERLAPPEDWINDOW;
    RECT frame{0, 0, Pixels(description.width, dpi), Pixels(description.height, dpi)};
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_APPWINDOW);
    help.window = CreateWindowExW(WS_EX_APPWINDOW, kHelpClass,
                                  platform::win32::Wide(ui::HelpCaption()).c_str(), style,
                                  CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, nullptr, Module(), nullptr);
    Build(help, description, dpi);
    SetText(help, "Label1", ui::HelpText());
}

} // namespace

HWND ShowHelp() {
    if (!help.window)
        MakeHelp();
    ShowWindow(help.window, SW_SHOW);
    SetForegroundWindow(help.window);
    return help.window;
}

HWND ShowAbout(HWND owner, platform::RunChannel* boxes) {
    aboutBoxes = boxes;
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
