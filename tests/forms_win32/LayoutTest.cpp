// What the Windows windows are made of, read back from the real controls: names, kinds,
// captions, places in twips at the screen's DPI, fonts, borders and the focus order.
#include "forms/win32/SecondaryWindows.h"
#include "forms/win32/frmMain.h"

#include "platform/win32/WideText.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using win32ui::Pixels;

namespace {

namespace ui = controller::windows;

// The system's own control that shows each kind.
const wchar_t* ClassOfKind(ui::Kind kind) {
    switch (kind) {
    case ui::Kind::TextBox:
        return L"Edit";
    case ui::Kind::Button:
    case ui::Kind::CheckBox:
    case ui::Kind::Frame:
        return L"Button";
    case ui::Kind::DriveList:
        return L"ComboBox";
    case ui::Kind::FolderList:
        return L"ListBox";
    case ui::Kind::StatusBar:
        return L"msctls_statusbar32";
    case ui::Kind::Label:
    case ui::Kind::Picture:
    case ui::Kind::Line:
        break;
    }
    return L"Static";
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// The control's place relative to its window's client area, in pixels.
RECT PlaceOf(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

RECT ExpectedPlace(const ui::Window& window, const ui::Control& c, int dpi) {
    // The frame holds its controls: theirs are relative to it, converted each on its own.
    const ui::Control* frame = c.parent ? ui::Find(window, c.parent) : nullptr;
    const POINT origin =
        frame ? POINT{Pixels(frame->place.left, dpi), Pixels(frame->place.top, dpi)} : POINT{0, 0};
    return win32ui::PixelRect({c.place.left, c.place.top, c.place.width, c.place.height}, dpi,
                              origin);
}

std::string NameOf(const std::vector<win32ui::NamedControl>& controls, HWND handle) {
    for (const auto& control : controls)
        if (control.handle == handle)
            return control.name;
    return "<unnamed>";
}

// Checks each control the description of `window` has against the real one, and returns
// the names in their focus order.
std::map<int, std::string> CheckTable(const std::vector<win32ui::NamedControl>& controls,
                                      const ui::Window& window, int dpi) {
    std::map<int, std::string> focusOrder;
    EXPECT_EQ(controls.size(), window.controls.size());
    for (const ui::Control& e : window.controls) {
        SCOPED_TRACE(e.name);
        HWND control = win32ui::Find(controls, e.name);
        EXPECT_NE(control, nullptr);
        if (!control)
            continue;
        EXPECT_EQ(ClassOf(control), ClassOfKind(e.kind));
        EXPECT_EQ(GetDlgCtrlID(control), int(e.id));
        // Lists fill from the machine, and some labels as the window loads.
        if (*e.caption) {
            EXPECT_EQ(win32ui::TextOf(control), e.caption);
        }
        const RECT place = PlaceOf(control);
        const RECT expected = ExpectedPlace(window, e, dpi);
        EXPECT_EQ(place.left, expected.left);
        EXPECT_EQ(place.top, expected.top);
        // A picture takes the size of its picture, and an etched line the system's edge.
        const bool ownSize = e.kind == ui::Kind::Picture || e.kind == ui::Kind::Line;
        if (!ownSize) {
            EXPECT_EQ(place.right - place.left, expected.right - expected.left);
        }
        // A drop-down's height is its closed field, which the system sizes to its font.
        if (e.kind != ui::Kind::DriveList && !ownSize) {
            EXPECT_EQ(place.bottom - place.top, expected.bottom - expected.top);
        }
        EXPECT_TRUE(GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE);
        const bool tabStop = GetWindowLongPtrW(control, GWL_STYLE) & WS_TABSTOP;
        // The status bar takes the focus after the described order, for its list of items
        // not copied.
        EXPECT_EQ(tabStop, e.tabIndex != 0 || e.kind == ui::Kind::StatusBar);
        if (e.tabIndex)
            focusOrder[e.tabIndex] = e.name;
    }
    return focusOrder;
}

// Tab from the first control goes through the others in order and back to the first.
void CheckFocusOrder(HWND window, const std::vector<win32ui::NamedControl>& controls,
                     const std::map<int, std::string>& expected) {
    HWND at = win32ui::Find(controls, expected.at(1));
    for (std::size_t step = 1; step <= expected.size(); ++step) {
        const std::string& next = expected.at(int(step % expected.size()) + 1);
        at = GetNextDlgTabItem(window, at, FALSE);
        EXPECT_EQ(NameOf(controls, at), next) << "after place " << step;
    }
}

TEST(MainWindowLayout, EveryControlHasItsNameKindCaptionPlaceInTwipsAndFocusOrder) {
    win32ui::frmMain window;
    const int dpi = window.Dpi();
    auto focusOrder = CheckTable(window.Controls(), ui::MainWindow(), dpi);
    EXPECT_EQ(focusOrder.size(), 17u);
    focusOrder[18] = "status";
    CheckFocusOrder(window.handle(), window.Controls(), focusOrder);
    // The window opens with the focus on the first.
    EXPECT_EQ(GetFocus(), window.Control("cmdStart"));

    RECT client{};
    GetClientRect(window.handle(), &client);
    EXPECT_EQ(client.right, Pixels(11235, dpi));
    EXPECT_EQ(client.bottom, Pixels(6735, dpi));
    EXPECT_EQ(win32ui::TextOf(window.handle()),
              "Pellmora, Folder Back-up Utility by pellmora.example");
    // A fixed single border with a close box only, and no menu bar.
    const LONG_PTR style = GetWindowLongPtrW(window.handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    EXPECT_EQ(GetMenu(window.handle()), nullptr);
    // Start, which has the focus at first, is the default button and the only one.
    EXPECT_EQ(LOWORD(SendMessageW(window.handle(), DM_GETDEFID, 0, 0)), int(ui::Id::cmdStart));
    for (const auto& control : window.Controls()) {
        if (ClassOf(control.handle) == L"Button" && control.name != "cmdStart") {
            EXPECT_NE(GetWindowLongPtrW(control.handle, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON)
                << control.name;
        }
    }
    EXPECT_EQ(GetWindowLongPtrW(window.Control("cmdStart"), GWL_STYLE) & BS_TYPEMASK,
              BS_DEFPUSHBUTTON);
}

TEST(MainWindowLayout, MovedToAScreenOfAnotherDpiItKeepsItsTwipsInThatScreensPixels) {
    win32ui::frmMain window;
    RECT suggested{10, 10, 1200, 800};
    SendMessageW(window.handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), LPARAM(&suggested));
    ASSERT_EQ(window.Dpi(), 144);
    CheckTable(window.Controls(), ui::MainWindow(), 144);
    RECT client{};
    GetClientRect(window.handle(), &client);
    EXPECT_EQ(client.right, Pixels(11235, 144));
    EXPECT_EQ(client.bottom, Pixels(6735, 144));
    LOGFONTW font{};
    GetObjectW(HFONT(SendMessageW(window.Control("txtMins"), WM_GETFONT, 0, 0)), sizeof font,
               &font);
    EXPECT_STREQ(font.lfFaceName, L"Verdana");
    EXPECT_EQ(font.lfHeight, -(825 * 144 / 7200));
}

TEST(MainWindowLayout, TheMinutesBoxIsVerdanaRightAlignedAndTheOthersUseTheWindowFont) {
    win32ui::frmMain window;
    LOGFONTW font{};
    GetObjectW(HFONT(SendMessageW(window.Control("txtMins"), WM_GETFONT, 0, 0)), sizeof font,
               &font);
    EXPECT_STREQ(font.lfFaceName, L"Verdana");
    EXPECT_EQ(font.lfHeight, -(825 * window.Dpi() / 7200));
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
    EXPECT_TRUE(GetWindowLongPtrW(window.Control("txtMins"), GWL_STYLE) & ES_RIGHT);
    EXPECT_TRUE(GetWindowLongPtrW(window.Control("Label6"), GWL_STYLE) & SS_CENTER);

    LOGFONTW other{};
    GetObjectW(HFONT(SendMessageW(window.Control("Label1"), WM_GETFONT, 0, 0)), sizeof other,
               &other);
    EXPECT_EQ(other.lfHeight, -(825 * window.Dpi() / 7200));
    EXPECT_STRNE(other.lfFaceName, L"Verdana");
}

TEST(MainWindowLayout, TheStatusBarHasTextTimeAndDatePanels) {
    win32ui::frmMain window;
    HWND status = window.Control("status");
    int edges[4] = {};
    ASSERT_EQ(SendMessageW(status, SB_GETPARTS, 4, LPARAM(edges)), 3);
    EXPECT_EQ(edges[0], Pixels(8025, window.Dpi()));
    EXPECT_EQ(edges[1] - edges[0], Pixels(8025 + 1440, window.Dpi()) - Pixels(8025, window.Dpi()));
    EXPECT_EQ(edges[2], -1);

    wchar_t time[64] = {};
    wchar_t date[64] = {};
    GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, TIME_NOSECONDS, nullptr, nullptr, time, 64);
    GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, 64, nullptr);
    auto panel = [status](int part) {
        wchar_t shown[64] = {};
        const auto length = LOWORD(SendMessageW(status, SB_GETTEXTW, part, LPARAM(shown)));
        return std::wstring(shown, length);
    };
    EXPECT_EQ(panel(2), date);
    EXPECT_EQ(panel(1), time); // a minute may turn meanwhile; rare enough to be seen, not hidden
    EXPECT_EQ(panel(0), L"");
}

TEST(MainWindowLayout, TheTrayMenuHasItsSevenItems) {
    win32ui::frmMain window;
    HMENU menu = window.TrayMenu();
    ASSERT_EQ(GetMenuItemCount(menu), 7);
    const char* expected[] = {"Start Monitor", "Stop Monitor", "-", "Show", "Hide", "-", "Exit"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(GetMenuItemID(menu, i), UINT(ui::TrayMenu()[std::size_t(i)].id));
        wchar_t text[64] = {};
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_FTYPE | MIIM_STRING;
        item.dwTypeData = text;
        item.cch = 64;
        ASSERT_TRUE(GetMenuItemInfoW(menu, UINT(i), TRUE, &item));
        const std::string shown = item.fType & MFT_SEPARATOR ? "-" : platform::win32::Utf8(text);
        EXPECT_EQ(shown, expected[i]) << "item " << i;
    }
}

TEST(SecondaryWindowsLayout, TheAboutBoxAndTheHelpWindow) {
    win32ui::frmMain owner;
    HWND about = win32ui::ShowAbout(owner.handle());
    const int dpi = owner.Dpi();
    const auto focusOrder = CheckTable(win32ui::AboutControls(), ui::AboutWindow(), dpi);
    CheckFocusOrder(about, win32ui::AboutControls(), focusOrder);
    EXPECT_EQ(win32ui::TextOf(about), "About Pellmora");
    const std::pair<const char*, std::string> texts[] = {
        {"lblTitle", "Pellmora"},
        {"lblVersion", "Version 1.0.0"},
        {"lblDescription", "Automatically backup your files!"},
        {"lblDisclaimer", ui::AboutDisclaimer()},
    };
    for (const auto& [name, text] : texts)
        EXPECT_EQ(win32ui::TextOf(win32ui::Find(win32ui::AboutControls(), name)), text) << name;
    RECT client{};
    GetClientRect(about, &client);
    EXPECT_EQ(client.right, Pixels(5730, dpi));
    EXPECT_EQ(client.bottom, Pixels(3555, dpi));
    POINT corner{0, 0};
    ClientToScreen(about, &corner);
    EXPECT_EQ(corner.x, Pixels(2340, dpi));
    EXPECT_EQ(corner.y, Pixels(1935, dpi));
    const LONG_PTR style = GetWindowLongPtrW(about, GWL_STYLE);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    EXPECT_EQ(GetWindow(about, GW_OWNER), owner.handle()); // no taskbar button of its own
    // A second About shows the same box; OK closes it.
    EXPECT_EQ(win32ui::ShowAbout(owner.handle()), about);
    SendMessageW(about, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(win32ui::AboutWindow(), nullptr);
    EXPECT_FALSE(IsWindow(about));

    HWND help = win32ui::ShowHelp();
    EXPECT_EQ(win32ui::ShowHelp(), help);
    EXPECT_EQ(win32ui::TextOf(help), "Pellmora help");
    GetClientRect(help, &client);
    EXPECT_EQ(client.right, Pixels(6960, dpi));
    EXPECT_EQ(client.bottom, Pixels(1620, dpi));
    EXPECT_TRUE(GetWindowLongPtrW(help, GWL_STYLE) & WS_THICKFRAME);
    HWND label = win32ui::Find(win32ui::HelpControls(), "Label1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(win32ui::TextOf(label).rfind("First choose weither to backup every (X)", 0), 0u);
    const RECT place = PlaceOf(label);
    EXPECT_EQ(place.left, Pixels(120, dpi));
    EXPECT_EQ(place.right - place.left, Pixels(6735, dpi));
    DestroyWindow(help);
    EXPECT_EQ(win32ui::HelpWindow(), nullptr);
}

// Where the text of a caption is drawn in its control, in the parent's pixels: a label's
// text by its alignment, anything else over its whole rectangle.
SIZE TextExtent(HWND control) {
    const std::wstring text = platform::win32::Wide(win32ui::TextOf(control));
    HDC context = GetDC(control);
    const HGDIOBJ old = SelectObject(context, HFONT(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(context, text.c_str(), int(text.size()), &extent);
    SelectObject(context, old);
    ReleaseDC(control, context);
    return extent;
}

RECT TextPlace(HWND control) {
    RECT place = PlaceOf(control);
    if (ClassOf(control) != L"Static")
        return place;
    const SIZE extent = TextExtent(control);
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE) & SS_TYPEMASK;
    const LONG width = std::min<LONG>(extent.cx, place.right - place.left);
    place.bottom = std::min<LONG>(place.bottom, place.top + extent.cy);
    if (style == SS_CENTER)
        place.left += (place.right - place.left - width) / 2;
    else if (style == SS_RIGHT)
        place.left = place.right - width;
    place.right = place.left + width;
    return place;
}

// No control above another in the window's z-order covers any of that one's caption: the
// overlapping labels of the top row read whole.
TEST(MainWindowLayout, NoControlCoversTheCaptionOfAnotherBelowIt) {
    win32ui::frmMain window;
    for (const int dpi : {window.Dpi(), 144}) {
        SCOPED_TRACE(dpi);
        RECT suggested{0, 0, 1200, 800};
        SendMessageW(window.handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), LPARAM(&suggested));
        std::vector<HWND> above;
        for (HWND child = GetWindow(window.handle(), GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT)) {
            const std::string name = NameOf(window.Controls(), child);
            // The frame is meant to lie beneath what it holds; empty captions show nothing.
            if (name != "frameFolders" && name != "<unnamed>" && !win32ui::TextOf(child).empty()) {
                const RECT text = TextPlace(child);
                // A label too narrow for its one line wraps it, and the rest is cut off.
                if (ClassOf(child) == L"Static" &&
                    win32ui::TextOf(child).find(' ') != std::string::npos) {
                    EXPECT_LE(TextExtent(child).cx, PlaceOf(child).right - PlaceOf(child).left)
                        << name << " wraps its caption";
                }
                for (HWND upper : above) {
                    const RECT place = PlaceOf(upper);
                    RECT overlap{};
                    EXPECT_FALSE(IntersectRect(&overlap, &text, &place))
                        << NameOf(window.Controls(), upper) << " covers the caption of " << name
                        << ": text " << text.left << "-" << text.right << " x " << text.top << "-"
                        << text.bottom << ", over it " << place.left << "-" << place.right << " x "
                        << place.top << "-" << place.bottom;
                }
            }
            above.push_back(child);
        }
        EXPECT_GE(above.size(), ui::MainWindow().controls.size());
    }
}

// A high-contrast theme: labels, check boxes and frames of every window take the system's
// face and text colours, whatever they are.
TEST(WindowColours, StaticControlsTakeTheSystemsFaceAndTextColours) {
    const int elements[] = {COLOR_BTNFACE, COLOR_BTNTEXT};
    const COLORREF before[] = {GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT)};
    const COLORREF contrast[] = {RGB(0, 0, 0), RGB(255, 255, 0)};
    ASSERT_TRUE(SetSysColors(2, elements, contrast));

    win32ui::frmMain window;
    HWND about = win32ui::ShowAbout(window.handle());
    HWND help = win32ui::ShowHelp();
    const struct {
        const char* name;
        HWND window;
        HWND control;
    } cases[] = {
        {"main Label1", window.handle(), window.Control("Label1")},
        {"main chkFolderChange", window.handle(), window.Control("chkFolderChange")},
        {"About lblTitle", about, win32ui::Find(win32ui::AboutControls(), "lblTitle")},
        {"Help Label1", help, win32ui::Find(win32ui::HelpControls(), "Label1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HDC context = CreateCompatibleDC(nullptr);
        SetTextColor(context, RGB(1, 2, 3));
        const auto brush =
            HBRUSH(SendMessageW(c.window, WM_CTLCOLORSTATIC, WPARAM(context), LPARAM(c.control)));
        EXPECT_EQ(GetTextColor(context), contrast[1]);
        LOGBRUSH face{};
        ASSERT_TRUE(GetObjectW(brush, sizeof face, &face));
        EXPECT_EQ(face.lbColor, contrast[0]);
        DeleteDC(context);
    }

    // The group box's caption, as the box paints it: in the scheme's text colour, not in a
    // theme's dark text on the scheme's dark face.
    HWND frame = window.Control("frameFolders");
    RECT box{};
    GetClientRect(frame, &box);
    HDC screen = GetDC(nullptr);
    HDC painted = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, box.right, box.bottom);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(painted, bitmap);
    SendMessageW(frame, WM_PRINTCLIENT, WPARAM(painted), PRF_CLIENT | PRF_ERASEBKGND);
    int inTextColour = 0;
    for (int y = 0; y < std::min<LONG>(box.bottom, 24); ++y)
        for (int x = 0; x < std::min<LONG>(box.right, 160); ++x)
            inTextColour += GetPixel(painted, x, y) == contrast[1];
    EXPECT_GT(inTextColour, 20) << "the caption \"Folder Options\" is not drawn in the text colour";
    SelectObject(painted, old);
    DeleteObject(bitmap);
    DeleteDC(painted);

    // The status bar as it shows on screen (printing it draws it without its theme): the
    // scheme's face, not a theme's light bar under the scheme's light text.
    HWND status = window.Control("status");
    ShowWindow(window.handle(), SW_SHOWNOACTIVATE);
    UpdateWindow(window.handle());
    RECT bar{};
    GetClientRect(status, &bar);
    HDC shown = GetDC(status);
    int onFace = 0;
    int all = 0;
    for (int y = 0; y < bar.bottom; y += 2)
        for (int x = 0; x < bar.right; x += 2, ++all)
            onFace += GetPixel(shown, x, y) == contrast[0];
    ReleaseDC(status, shown);
    EXPECT_GT(onFace, all / 2) << "the status bar is not drawn on the scheme's face";

    DestroyWindow(about);
    DestroyWindow(help);
    SetSysColors(2, elements, before);
}

// Help and About on a monitor of another DPI: the same twips in that monitor's pixels, and
// a client area of exactly their size there.
TEST(SecondaryWindowsLayout, MovedToAScreenOfAnotherDpiTheyKeepTheirTwips) {
    win32ui::frmMain owner;
    const int dpi = owner.Dpi() == 144 ? 192 : 144;
    RECT suggested{40, 40, 900, 700};
    HWND about = win32ui::ShowAbout(owner.handle());
    HWND help = win32ui::ShowHelp();
    SendMessageW(about, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), LPARAM(&suggested));
    SendMessageW(help, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), LPARAM(&suggested));

    CheckTable(win32ui::AboutControls(), ui::AboutWindow(), dpi);
    const struct {
        HWND window;
        int width, height;
    } sizes[] = {{about, 5730, 3555}, {help, 6960, 1620}};
    for (const auto& size : sizes) {
        RECT client{};
        GetClientRect(size.window, &client);
        EXPECT_EQ(client.right, Pixels(size.width, dpi));
        EXPECT_EQ(client.bottom, Pixels(size.height, dpi));
    }
    HWND label = win32ui::Find(win32ui::HelpControls(), "Label1");
    EXPECT_EQ(PlaceOf(label).right - PlaceOf(label).left, Pixels(6735, dpi));
    LOGFONTW font{};
    GetObjectW(HFONT(SendMessageW(label, WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_EQ(font.lfHeight, -(825 * dpi / 7200));
    DestroyWindow(about);
    DestroyWindow(help);
}

} // namespace
