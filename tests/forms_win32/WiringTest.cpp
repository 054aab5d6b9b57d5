// What the Windows main window passes on to the behaviour, and how it carries out what the
// behaviour sets: its controls' events, the check boxes' values, Timer1, the tray's reports,
// the folder lists and the close box. The behaviour itself is tested once, in
// tests/controller.
#include "forms/win32/MessageLoop.h"
#include "forms/win32/frmMain.h"

#include "controller/WindowEvents.h"
#include "platform/win32/WideText.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <filesystem>
#include <string>
#include <vector>

using controller::Control;

namespace {

class Recorder : public controller::WindowEvents {
  public:
    void Form_Load() override { seen.push_back("Form_Load"); }
    void cmdStart_Click() override { seen.push_back("cmdStart_Click"); }
    void Timer1_Timer() override {
        seen.push_back("Timer1_Timer");
        ++depth;
        deepest = std::max(deepest, depth);
        if (onTick)
            onTick();
        --depth;
    }
    void Clock_Timer() override { ++clockTicks; }
    void menuStart_Click() override { seen.push_back("menuStart_Click"); }
    void menuStop_Click() override { seen.push_back("menuStop_Click"); }
    void menuShow_Click() override { seen.push_back("menuShow_Click"); }
    void menuHide_Click() override { seen.push_back("menuHide_Click"); }
    void cmdHide_Click() override { seen.push_back("cmdHide_Click"); }
    void chkFolderChange_Click() override { seen.push_back("chkFolderChange_Click"); }
    void txtMins_Change() override { seen.push_back("txtMins_Change"); }
    void Check1_Click() override { seen.push_back("Check1_Click"); }
    void chkStartwithWindows_Click() override { seen.push_back("chkStartwithWindows_Click"); }
    void FolderChosen(Control box, const std::string& path) override {
        seen.push_back(std::string("FolderChosen ") + controller::ControlName(box) + " " + path);
    }
    void Form_MouseMove(int, int, double x, double) override {
        seen.push_back("Form_MouseMove " + std::to_string(x));
    }
    void AnotherStart() override { seen.push_back("AnotherStart"); }
    void CloseBox() override { seen.push_back("CloseBox"); }
    void menuExit_Click() override { seen.push_back("menuExit_Click"); }
    void Command3_Click() override { seen.push_back("Command3_Click"); }

    std::vector<std::string> seen;
    std::function<void()> onTick;
    int depth = 0;
    int deepest = 0;
    int clockTicks = 0;
};

void Pump(DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (GetTickCount64() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(5);
    }
}

class Wiring : public ::testing::Test {
  protected:
    // The text of the tip the status bar's text panel shows.
    std::wstring StatusTip() {
        HWND tip = nullptr;
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM found) -> BOOL {
                wchar_t name[64] = {};
                GetClassNameW(window, name, 64);
                if (std::wstring(name) != TOOLTIPS_CLASSW)
                    return TRUE;
                *reinterpret_cast<HWND*>(found) = window;
                return FALSE;
            },
            LPARAM(&tip));
        if (!tip)
            return L"<no tip>";
        wchar_t text[512] = {};
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = window_.Control("status");
        tool.uId = 1;
        tool.lpszText = text;
        SendMessageW(tip, TTM_GETTEXTW, 512, LPARAM(&tool));
        return text;
    }
    void SetUp() override { window_.SetEvents(&events_); }
    void click(const char* name) { SendMessageW(window_.Control(name), BM_CLICK, 0, 0); }
    std::vector<std::string> taken() { return std::exchange(events_.seen, {}); }

    win32ui::frmMain window_;
    Recorder events_;
};

using Seen = std::vector<std::string>;

TEST_F(Wiring, ButtonsAndTrayMenuItemsRaiseTheirHandlers) {
    for (const char* button : {"cmdStart", "cmdHide", "Command3"})
        click(button);
    EXPECT_EQ(taken(), (Seen{"cmdStart_Click", "cmdHide_Click", "Command3_Click"}));
    HMENU menu = window_.TrayMenu();
    for (const int item : {0, 1, 3, 4, 6})
        SendMessageW(window_.handle(), WM_COMMAND, GetMenuItemID(menu, item), 0);
    EXPECT_EQ(taken(), (Seen{"menuStart_Click", "menuStop_Click", "menuShow_Click",
                             "menuHide_Click", "menuExit_Click"}));
}

// Enter on Start, which has the focus when the window opens, presses it at once, as the
// message loop passes keys through the dialog manager.
TEST_F(Wiring, EnterPressesStartFromTheMomentTheWindowOpens) {
    ShowWindow(window_.handle(), SW_SHOW);
    SetForegroundWindow(window_.handle());
    Pump(100);
    ASSERT_EQ(GetFocus(), window_.Control("cmdStart"));
    MSG enter{GetFocus(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    EXPECT_TRUE(win32ui::DialogMessage(enter));
    EXPECT_EQ(taken(), Seen{"cmdStart_Click"});
}

TEST_F(Wiring, AnotherStartsMessageReachesTheBehaviourAndIsAnswered) {
    // A later start of the program finds this window by its class and counts on the answer.
    EXPECT_EQ(FindWindowExW(nullptr, nullptr, win32ui::frmMain::ClassName(), nullptr),
              window_.handle());
    EXPECT_EQ(SendMessageW(window_.handle(), win32ui::frmMain::AnotherStartMessage(), 0, 0),
              win32ui::frmMain::kAnotherStartAnswer);
    EXPECT_EQ(taken(), Seen{"AnotherStart"});
    // Without a behaviour yet (the window is made before it), no answer: the later start
    // asks again.
    window_.SetEvents(nullptr);
    EXPECT_EQ(SendMessageW(window_.handle(), win32ui::frmMain::AnotherStartMessage(), 0, 0), 0);
    window_.SetEvents(&events_);
}

TEST_F(Wiring, CheckBoxesTakeThreeValuesAndRaiseTheirClickWhenTheValueChanges) {
    HWND box = window_.Control("chkFolderChange");
    click("chkFolderChange");
    EXPECT_EQ(window_.Value(Control::chkFolderChange), 1);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    click("chkFolderChange");
    EXPECT_EQ(window_.Value(Control::chkFolderChange), 0);
    window_.SetValue(Control::chkFolderChange, 2);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_INDETERMINATE);
    window_.SetValue(Control::chkFolderChange, 2); // no change, no Click
    window_.SetValue(Control::chkFolderChange, 3); // refused
    click("chkFolderChange");                      // greyed goes to ticked
    EXPECT_EQ(window_.Value(Control::chkFolderChange), 1);
    EXPECT_EQ(taken(), Seen(4, "chkFolderChange_Click"));

    click("Check1");
    window_.SetValue(Control::chkStartwithWindows, 1);
    EXPECT_EQ(taken(), (Seen{"Check1_Click", "chkStartwithWindows_Click"}));
}

TEST_F(Wiring, OnlyTheMinutesBoxRaisesAChangeAndOnlyWhenItsTextChanges) {
    window_.SetText(Control::txtMins, "15");
    window_.SetText(Control::txtMins, "15");
    window_.SetText(Control::txtSource, "C:\\x");
    window_.SetText(Control::txtDestination, "C:\\y");
    window_.SetText(Control::cmdStart, "Stop");
    EXPECT_EQ(taken(), Seen{"txtMins_Change"});
    EXPECT_EQ(window_.Text(Control::txtMins), "15");
    EXPECT_EQ(window_.Text(Control::txtSource), "C:\\x");
    EXPECT_EQ(win32ui::TextOf(window_.Control("cmdStart")), "Stop");
    window_.SetEnabled(Control::txtMins, false);
    EXPECT_FALSE(IsWindowEnabled(window_.Control("txtMins")));
}

TEST_F(Wiring, TrayReportsReachTheBehaviourInTwipsAndMovesOfTheMouseDoNot) {
    const double twips = 1440.0 / window_.Dpi();
    SendMessageW(window_.handle(), WM_MOUSEMOVE, 1, 0x203);
    SendMessageW(window_.handle(), WM_MOUSEMOVE, 1, 0x205);
    SendMessageW(window_.handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(0x205, 40));
    SendMessageW(window_.handle(), WM_MOUSEMOVE, 0, MAKELPARAM(0x203, 0));
    EXPECT_EQ(taken(), (Seen{"Form_MouseMove " + std::to_string(0x203 * twips),
                             "Form_MouseMove " + std::to_string(0x205 * twips)}));
}

TEST_F(Wiring, Timer1TicksWhileArmedAboveZeroAndNeverInsideItsOwnTick) {
    window_.SetTimerInterval(0);
    window_.SetTimerEnabled(true);
    Pump(150);
    EXPECT_TRUE(taken().empty());

    // A tick's handler that lets pending events through for longer than the interval.
    events_.onTick = [] { Pump(120); };
    window_.SetTimerInterval(20);
    Pump(600);
    const Seen ticks = taken();
    EXPECT_GE(ticks.size(), 2u);
    EXPECT_EQ(events_.deepest, 1);
    EXPECT_EQ(window_.TimerInterval(), 20);

    window_.SetTimerEnabled(false);
    Pump(150);
    EXPECT_TRUE(taken().empty());
    EXPECT_EQ(window_.TimerInterval(), 20); // disarming keeps the interval
}

TEST_F(Wiring, TheClockReachesTheBehaviourAboutOnceASecond) {
    Pump(2500);
    EXPECT_GE(events_.clockTicks, 2);
    EXPECT_TRUE(taken().empty());
}

TEST_F(Wiring, AFolderListOpensOnADoubleClickOnlyAndTheStatusShowsItsText) {
    HWND list = window_.Control("Dir1");
    const int rows = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
    ASSERT_GE(rows, 1);
    // The row above the current folder: its parent, or the root itself.
    const int current = int(SendMessageW(list, LB_GETCURSEL, 0, 0));
    const int parent = current > 0 ? current - 1 : 0;
    SendMessageW(list, LB_SETCURSEL, parent, 0);
    const WPARAM id = WPARAM(GetDlgCtrlID(list));
    SendMessageW(window_.handle(), WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), LPARAM(list));
    EXPECT_TRUE(taken().empty());
    SendMessageW(window_.handle(), WM_COMMAND, MAKEWPARAM(id, LBN_DBLCLK), LPARAM(list));
    const Seen seen = taken();
    if (current > 0) {
        wchar_t here[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, here);
        std::filesystem::path up = std::filesystem::path(here).parent_path();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], "FolderChosen txtSource " + platform::win32::Utf8(up.wstring()));
    }

    window_.SetStatus("2 items not copied.", "C:\\a: reason\nC:\\b: other");
    wchar_t shown[64] = {};
    SendMessageW(window_.Control("status"), SB_GETTEXTW, 0, LPARAM(shown));
    EXPECT_STREQ(shown, L"2 items not copied.");
    // The list is the tip of the text panel, a line an item.
    EXPECT_EQ(StatusTip(), L"C:\\a: reason\r\nC:\\b: other");
    window_.SetStatus("Complete.", "");
    EXPECT_EQ(StatusTip(), L"");
}

// From the keyboard a folder opens as with a double click: Enter, which the list keeps from
// the window's default button, or Space.
TEST_F(Wiring, EnterOrSpaceOnAFolderListRowOpensIt) {
    HWND list = window_.Control("Dir1");
    MSG enter{list, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    EXPECT_TRUE(SendMessageW(list, WM_GETDLGCODE, VK_RETURN, LPARAM(&enter)) & DLGC_WANTMESSAGE);
    for (const WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_SPACE)}) {
        SCOPED_TRACE(key == VK_RETURN ? "Enter" : "Space");
        const int current = int(SendMessageW(list, LB_GETCURSEL, 0, 0));
        ASSERT_GT(current, 0) << "the test runs below the root";
        SendMessageW(list, LB_SETCURSEL, current - 1, 0);
        SetFocus(list);
        SendMessageW(list, WM_KEYDOWN, key, 0);
        const Seen seen = taken();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].rfind("FolderChosen txtSource ", 0), 0u) << seen[0];
    }
}

// Windows sends the wheel to the window under the pointer, focused or not: a scroll down
// the window that passes over a list must not pick a drive, which would rewrite and store
// that side's folder. The list the user is working in still takes it.
TEST_F(Wiring, OnlyAFocusedDriveListTakesTheWheel) {
    for (const char* name : {"Drive1", "Drive2"}) {
        SCOPED_TRACE(name);
        HWND drive = window_.Control(name);
        ASSERT_GE(SendMessageW(drive, CB_GETCOUNT, 0, 0), 2) << "one drive: nothing to turn to";
        const LRESULT before = SendMessageW(drive, CB_GETCURSEL, 0, 0);
        ASSERT_GE(before, 0);
        RECT place{};
        GetWindowRect(drive, &place);
        const LPARAM at = MAKELPARAM(place.left + 4, place.top + 4);
        // Down from the first drive, up from any other: a turn that would pick another one.
        const int toAnother = before == 0 ? -WHEEL_DELTA : WHEEL_DELTA;

        SetFocus(window_.Control("cmdStart"));
        for (int turns = 0; turns < 3; ++turns) {
            SendMessageW(drive, WM_MOUSEWHEEL, MAKEWPARAM(0, toAnother), at);
            SendMessageW(window_.Control(name[5] == '1' ? "Dir1" : "Dir2"), WM_MOUSEWHEEL,
                         MAKEWPARAM(0, toAnother), at);
        }
        Pump(50);
        EXPECT_EQ(SendMessageW(drive, CB_GETCURSEL, 0, 0), before);
        EXPECT_EQ(taken(), Seen{});

        SetFocus(drive);
        ASSERT_EQ(GetFocus(), drive);
        SendMessageW(drive, WM_MOUSEWHEEL, MAKEWPARAM(0, toAnother), at);
        Pump(50);
        EXPECT_NE(SendMessageW(drive, CB_GETCURSEL, 0, 0), before);
        EXPECT_FALSE(taken().empty()) << "a drive picked with the focus moves nothing";
        SendMessageW(drive, CB_SETCURSEL, WPARAM(before), 0);
    }
}

TEST_F(Wiring, TheCloseBoxRaisesItsHandlerThenTheWindowGoesAndTheLoopEnds) {
    SendMessageW(window_.handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(taken(), Seen{"CloseBox"});
    EXPECT_EQ(window_.handle(), nullptr);
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

} // namespace
