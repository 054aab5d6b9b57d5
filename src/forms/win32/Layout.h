#pragma once

#include <windows.h>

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

// The windows' default font (the system's message font at 8.25 pt), and a named font at a
// size in hundredths of a point, regular weight.
HFONT WindowFont(int dpi);
HFONT NamedFont(const wchar_t* face, int hundredthsOfPoint, int dpi);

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

// The program icon from the resources, at the system's size for `metric` (SM_CXICON,
// SM_CXSMICON); null where the module carries none.
HICON ProgramIcon(int metric);

} // namespace win32ui
