// What the Windows windows are made of, read back from the real controls: names, kinds,
// captions, places in twips at the screen's DPI, fonts, borders and the focus order.
#include "forms/win32/SecondaryWindows.h"
#include "forms/win32/frmMain.h"

#include "platform/win32/WideText.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <map>
#include <string>

using win32ui::Pixels;

namespace {

struct Expected {
    const char* name;
    const wchar_t* kind; // the window class of the control
    const char* caption; // nullptr: not compared (lists fill from the machine)
    bool inFrame;
    int left, top, width, height; // twips
    int tabStop;                  // place in the focus order from 1; 0 takes no focus
};

// clang-format off
const Expected kMain[] = {
    {"Label1", L"Static", "Back up Every:", false, 120, 180, 1335, 255, 0},
    {"txtMins", L"Edit", "1", false, 1320, 120, 375, 285, 2},
    {"Label7", L"Static", "minute(s)", false, 1800, 195, 975, 255, 0},
    {"Label6", L"Static", "/ or /", false, 2640, 195, 375, 255, 0},
    {"chkFolderChange", L"Button", "on Folder Change", false, 3240, 120, 1575, 375, 3},
    {"cmdHide", L"Button", "&Hide", false, 6480, 120, 1095, 255, 9},
    {"Command5", L"Button", "H&elp", false, 7680, 120, 1095, 255, 16},
    {"Command4", L"Button", "&About", false, 8880, 120, 1095, 255, 15},
    {"Command3", L"Button", "E&xit", false, 10080, 120, 1095, 255, 14},
    {"frameFolders", L"Button", "Folder Options", false, 120, 600, 10935, 5295, 0},
    {"chkStartwithWindows", L"Button", "Start With Windows?", false, 120, 6000, 2055, 255, 8},
    {"Check1", L"Button", "Start backup automatically", false, 2400, 6000, 4215, 255, 17},
    {"cmdStart", L"Button", "Start", false, 9240, 6000, 1815, 375, 1},
    {"status", L"msctls_statusbar32", "", false, 0, 6465, 11235, 270, 0},
    {"Label8", L"Static", "Source:", true, 240, 240, 975, 255, 0},
    {"Label9", L"Static", "Destination:", true, 5520, 240, 2775, 255, 0},
    {"Drive1", L"ComboBox", nullptr, true, 240, 480, 5055, 315, 10},
    {"Drive2", L"ComboBox", nullptr, true, 5520, 480, 5175, 315, 11},
    {"Dir1", L"ListBox", nullptr, true, 240, 840, 5055, 3690, 12},
    {"Dir2", L"ListBox", nullptr, true, 5520, 840, 5175, 3690, 13},
    {"Label4", L"Static", "Source:", true, 240, 4680, 975, 255, 0},
    {"txtSource", L"Edit", "", true, 960, 4680, 3735, 375, 5},
    {"Command1", L"Button", "...", true, 4920, 4680, 375, 375, 4},
    {"Label5", L"Static", "Destination:", true, 5520, 4680, 2775, 255, 0},
    {"txtDestination", L"Edit", "", true, 6480, 4680, 3735, 375, 7},
    {"Command2", L"Button", "...", true, 10320, 4680, 375, 375, 6},
};

const Expected kAbout[] = {
    {"cmdOK", L"Button", "OK", false, 4245, 2625, 1260, 345, 1},
    {"cmdSysInfo", L"Button", "&System Info...", false, 4260, 3075, 1245, 345, 3},
    {"lblTitle", L"Static", "Pellmora", false, 1050, 240, 3885, 480, 0},
    {"lblVersion", L"Static", "Version 1.0.0", false, 1050, 780, 3885, 225, 0},
    {"lblDescription", L"Static", "Automatically backup your files!", false, 1050, 1125, 3885, 1170, 0},
    {"lblDisclaimer", L"Static", nullptr, false, 255, 2625, 3870, 825, 0},
};
// clang-format on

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

RECT ExpectedPlace(const Expected& e, int dpi) {
    // The frame holds its controls: theirs are relative to it, converted each on its own.
    const POINT origin = e.inFrame ? POINT{Pixels(120, dpi), Pixels(600, dpi)} : POINT{0, 0};
    return win32ui::PixelRect({e.left, e.top, e.width, e.height}, dpi, origin);
}

std::string NameOf(const std::vector<win32ui::NamedControl>& controls, HWND handle) {
    for (const auto& control : controls)
        if (control.handle == handle)
            return control.name;
    return "<unnamed>";
}

// Checks each control of `table` and returns the names in their focus order.
std::map<int, std::string> CheckTable(const std::vector<win32ui::NamedControl>& controls,
                                      const Expected* table, std::size_t rows, int dpi) {
    std::map<int, std::string> focusOrder;
    for (std::size_t i = 0; i < rows; ++i) {
        const Expected& e = table[i];
        SCOPED_TRACE(e.name);
        HWND control = win32ui::Find(controls, e.name);
        EXPECT_NE(control, nullptr);
        if (!control)
            continue;
        EXPECT_EQ(ClassOf(control), e.kind);
        if (e.caption) {
            EXPECT_EQ(win32ui::TextOf(control), e.caption);
        }
        const RECT place = PlaceOf(control);
        const RECT expected = ExpectedPlace(e, dpi);
        EXPECT_EQ(place.left, expected.left);
        EXPECT_EQ(place.top, expected.top);
        EXPECT_EQ(place.right - place.left, expected.right - expected.left);
        // A drop-down's height is its closed field, which the system sizes to its font.
        if (ClassOf(control) != L"ComboBox") {
            EXPECT_EQ(place.bottom - place.top, expected.bottom - expected.top);
        }
        EXPECT_TRUE(GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE);
        const bool tabStop = GetWindowLongPtrW(control, GWL_STYLE) & WS_TABSTOP;
        EXPECT_EQ(tabStop, e.tabStop != 0);
        if (e.tabStop)
            focusOrder[e.tabStop] = e.name;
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
    const auto focusOrder = CheckTable(window.Controls(), kMain, std::size(kMain), dpi);
    EXPECT_EQ(focusOrder.size(), 17u);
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
    // No default button: Enter presses nothing.
    EXPECT_EQ(LOWORD(SendMessageW(window.handle(), DM_GETDEFID, 0, 0)), 0);
    for (const auto& control : window.Controls()) {
        if (ClassOf(control.handle) == L"Button") {
            EXPECT_NE(GetWindowLongPtrW(control.handle, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON)
                << control.name;
        }
    }
}

TEST(MainWindowLayout, MovedToAScreenOfAnotherDpiItKeepsItsTwipsInThatScreensPixels) {
    win32ui::frmMain window;
    RECT suggested{10, 10, 1200, 800};
    SendMessageW(window.handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), LPARAM(&suggested));
    ASSERT_EQ(window.Dpi(), 144);
    CheckTable(window.Controls(), kMain, std::size(kMain), 144);
    RECT client{};
    GetClientRect(window.handle(), &client);
    EXPECT_EQ(client.right, Pixels(11235, 144));
    EXPECT_EQ(client.bottom, Pixels(6735, 144));
    LOGFONTW font{};
    GetObjectW(HFONT(SendMessageW(window.Control("txtMins"), WM_GETFONT, 0, 0)), sizeof font,
               &font);
    EXPECT_STREQ(font.lfFaceName, L"Verdana");
    EXPECT_EQ(font.lfHeight, -MulDiv(825, 144, 7200));
}

TEST(MainWindowLayout, TheMinutesBoxIsVerdanaRightAlignedAndTheOthersUseTheWindowFont) {
    win32ui::frmMain window;
    LOGFONTW font{};
    GetObjectW(HFONT(SendMessageW(window.Control("txtMins"), WM_GETFONT, 0, 0)), sizeof font,
               &font);
    EXPECT_STREQ(font.lfFaceName, L"Verdana");
    EXPECT_EQ(font.lfHeight, -MulDiv(825, window.Dpi(), 7200));
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
    EXPECT_TRUE(GetWindowLongPtrW(window.Control("txtMins"), GWL_STYLE) & ES_RIGHT);
    EXPECT_TRUE(GetWindowLongPtrW(window.Control("Label6"), GWL_STYLE) & SS_CENTER);

    LOGFONTW other{};
    GetObjectW(HFONT(SendMessageW(window.Control("Label1"), WM_GETFONT, 0, 0)), sizeof other,
               &other);
    EXPECT_EQ(other.lfHeight, -MulDiv(825, window.Dpi(), 7200));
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
    const auto focusOrder = CheckTable(win32ui::AboutControls(), kAbout, std::size(kAbout), dpi);
    // The picture box takes the focus between the two buttons.
    auto order = focusOrder;
    order[2] = "picIcon";
    CheckFocusOrder(about, win32ui::AboutControls(), order);
    EXPECT_EQ(win32ui::TextOf(about), "About Pellmora");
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

} // namespace
