#pragma once

#include "controller/WindowDescription.h"

#include <windows.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Places, sizes and fonts of the Win32 windows. The windows are laid out in twips (1440 to
// the inch) and converted at the screen's logical DPI.
namespace win32ui {

// Pixels for `twips` at `dpi` dots per inch.
int Pixels(int twips, int dpi);

// The logical DPI a window is shown at (the screen's before the window exists).
int DpiOf(HWND window);

// A place in twips, converted to pixels relative to a container at `origin` (pixels).
struct Twips {
    int left;
    int top;
    int width;
    int height;
};
RECT PixelRect(const Twips& place, int dpi, POINT origin = {0, 0});

// Resizes `window` so its client area is `width` x `height` twips.
void SetClientSize(HWND window, int width, int height, int dpi);
// Places `window` over the middle of `owner`, as a dialog opens, or in the middle of the
// screen while the owner is hidden in the tray; always inside the work area of that screen.
void CentreOver(HWND window, HWND owner);

// The windows' default font (the system's message font at 8.25 pt), and a named font at a
// size in hundredths of a point, regular weight.
HFONT WindowFont(int dpi);
HFONT NamedFont(const wchar_t* face, int hundredthsOfPoint, int dpi);

// The answer to WM_CTLCOLORSTATIC for labels, check boxes and frames on a window's face:
// the system's face and button-text colours, so that a high-contrast theme stays readable.
LRESULT StaticColours(HDC context);

// A theme made for dark text on a light face can meet a colour scheme of light text on a
// dark face (Wine keeps its theme on under any scheme). Themed controls then mix the two:
// a group box draws the theme's dark caption on the scheme's dark face, a status bar the
// scheme's light text on the theme's light bar. Where the theme's text would not stand out
// from the scheme's face (or high contrast is on), `controls` are drawn the classic way, in
// the colours of StaticColours; otherwise with the theme. Called when the window is made
// and again when the colours or the theme change.
void KeepTextReadable(std::initializer_list<HWND> controls);

// A control of a described window, in pixels at `dpi` relative to the window's client
// area: a control in a container (the frame) is placed relative to it, each measure
// converted on its own.
RECT PixelPlace(const controller::windows::Window& window,
                const controller::windows::Control& control, int dpi);

// Where the control's window goes: its place, and for a drop-down the list below its
// field as well.
RECT ShownPlace(const controller::windows::Window& window,
                const controller::windows::Control& control, int dpi);

// The window class and styles that show a described control with the system's own
// controls.
struct ControlClass {
    const wchar_t* name;
    DWORD style;
};
ControlClass ClassFor(const controller::windows::Control& control);

// Makes `control` a child of `parent` (every control is the window's own child, those of
// the frame too, so that the focus order can go in and out of the frame), with `font`.
HWND CreateControl(HWND parent, const controller::windows::Window& window,
                   const controller::windows::Control& control, int dpi, HFONT font);

// A control of a window by the name the rest of the program gives it.
struct NamedControl {
    std::string name;
    HWND handle;
};

HWND Find(const std::vector<NamedControl>& controls, std::string_view name);

// The UTF-8 text of a window, and the reverse.
std::string TextOf(HWND window);
void SetTextOf(HWND window, const std::string& text);

// The module the windows' classes and resources belong to.
HINSTANCE Module();

// Registers the window class `name` of this module, unless it already is: the arrow
// cursor on the system's face colour, with `procedure` and the class `style`.
void Register(const wchar_t* name, WNDPROC procedure, UINT style = 0);

// The program icon from the resources, at the system's size for `metric` (SM_CXICON,
// SM_CXSMICON); null where the module carries none.
HICON ProgramIcon(int metric);
// The same with a red disc and a white exclamation mark in its lower right corner: the tray
// icon while the last run failed. Null where the module carries no icon.
HICON FailedProgramIcon(int metric);

} // namespace win32ui
