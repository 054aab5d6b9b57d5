// How the Windows windows meet the shell and the user: the tray icon when the taskbar is
// late, the tip, message boxes while the window is hidden, the focus, the About box's
// buttons and the drive list's start with a network drive.
#include "forms/win32/MessageLoop.h"
#include "forms/win32/SecondaryWindows.h"
#include "forms/win32/frmMain.h"

#include "platform/Hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

void Pump(DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (GetTickCount64() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (!win32ui::DialogMessage(message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        Sleep(5);
    }
}

// A shell whose taskbar is not there for the first `failures` adds.
struct FakeShell {
    static inline int failures = 0;
    static inline std::vector<DWORD> calls;
    static inline std::wstring tip;
    static BOOL WINAPI Notify(DWORD message, PNOTIFYICONDATAW data) {
        calls.push_back(message);
        if (message != NIM_ADD)
            return TRUE;
        tip = data->szTip;
        if (failures > 0) {
            --failures;
            return FALSE;
        }
        return TRUE;
    }
};

class Tray : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeShell::failures = 0;
        FakeShell::calls.clear();
        win32ui::frmMain::SetNotifyIconFunction(&FakeShell::Notify);
    }
    void TearDown() override { win32ui::frmMain::SetNotifyIconFunction(&Shell_NotifyIconW); }
    int adds() const {
        return int(std::count(FakeShell::calls.begin(), FakeShell::calls.end(), DWORD(NIM_ADD)));
    }
};

TEST_F(Tray, AnAddThatFailsIsTriedAgainUntilTheTaskbarIsThere) {
    win32ui::frmMain window;
    FakeShell::failures = 2;
    window.AddTrayIcon("Pellmora by x");
    EXPECT_FALSE(window.TrayAvailable());
    for (int waited = 0; waited < 80 && !window.TrayAvailable(); ++waited)
        Pump(100);
    EXPECT_TRUE(window.TrayAvailable());
    EXPECT_EQ(adds(), 3);
    // Once it is there, no more tries.
    Pump(2500);
    EXPECT_EQ(adds(), 3);
}

TEST_F(Tray, EveryNewTaskbarGetsTheIconUntilTheIconIsRemoved) {
    win32ui::frmMain window;
    const UINT taskbarCreated = window.TaskbarCreatedMessage();
    ASSERT_NE(taskbarCreated, 0u);
    // The first add failed and the taskbar comes before the next try.
    FakeShell::failures = 1;
    window.AddTrayIcon("Pellmora by x");
    SendMessageW(window.handle(), taskbarCreated, 0, 0);
    EXPECT_TRUE(window.TrayAvailable());
    // Explorer restarts.
    SendMessageW(window.handle(), taskbarCreated, 0, 0);
    EXPECT_EQ(adds(), 3);
    window.RemoveTrayIcon();
    SendMessageW(window.handle(), taskbarCreated, 0, 0);
    EXPECT_EQ(adds(), 3);
    EXPECT_FALSE(window.TrayAvailable());
}

TEST_F(Tray, TheTipIsTheTextWithNoBlanksAfterIt) {
    win32ui::frmMain window;
    window.AddTrayIcon("Pellmora by pellmora.example");
    EXPECT_EQ(FakeShell::tip, L"Pellmora by pellmora.example");
    EXPECT_STREQ(window.TrayRecord().szTip, L"Pellmora by pellmora.example");
}

// What a message box looks like when it opens, read from the box itself; OK then closes it.
struct SeenBox {
    HWND owner = nullptr;
    bool foreground = false;
    bool found = false;
};
SeenBox seenBox;

void CALLBACK LookAtTheBox(HWND, UINT, UINT_PTR timer, DWORD) {
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (std::wstring(name) != L"#32770" || !IsWindowVisible(window))
                return TRUE;
            seenBox.found = true;
            seenBox.owner = GetWindow(window, GW_OWNER);
            seenBox.foreground = GetForegroundWindow() == window;
            PostMessageW(window, WM_COMMAND, IDOK, 0);
            return FALSE;
        },
        0);
    if (seenBox.found)
        KillTimer(nullptr, timer);
}

SeenBox OpenBox(HWND owner) {
    seenBox = SeenBox{};
    SetTimer(nullptr, 0, 100, LookAtTheBox);
    win32ui::ShowMessageBox(owner, "A change was found");
    return seenBox;
}

TEST(MessageBoxes, AreOwnedByTheMainWindowAndComeForwardWhileItIsHidden) {
    win32ui::frmMain window;
    const SeenBox hidden = OpenBox(window.handle());
    ASSERT_TRUE(hidden.found);
    EXPECT_EQ(hidden.owner, window.handle());
    EXPECT_TRUE(hidden.foreground);

    ShowWindow(window.handle(), SW_SHOW);
    const SeenBox shown = OpenBox(window.handle());
    ASSERT_TRUE(shown.found);
    EXPECT_EQ(shown.owner, window.handle());
    EXPECT_TRUE(shown.foreground);
    // The box gave the window back: it takes clicks again.
    EXPECT_TRUE(IsWindowEnabled(window.handle()));
}

TEST(Focus, TheWindowOpensOnItsFirstControlAndGetsBackTheLastFocusedOne) {
    win32ui::frmMain window;
    ShowWindow(window.handle(), SW_SHOW);
    SetForegroundWindow(window.handle());
    Pump(100);
    EXPECT_EQ(GetFocus(), window.Control("cmdStart"));

    SetFocus(window.Control("txtSource"));
    HWND help = win32ui::ShowHelp();
    Pump(100);
    EXPECT_EQ(GetForegroundWindow(), help);
    SetForegroundWindow(window.handle());
    Pump(100);
    EXPECT_EQ(GetFocus(), window.Control("txtSource"));
    DestroyWindow(help);
}

TEST(AboutBox, SystemInfoLooksForTheToolAndLeavesTheBoxOpenWhileOkAndEscCloseIt) {
    std::vector<std::string> shown;
    platform::ScopedMsgBox record([&](const std::string& text) { shown.push_back(text); });
    win32ui::frmMain owner;
    for (const UINT key : {0u, UINT(VK_ESCAPE)}) {
        HWND about = win32ui::ShowAbout(owner.handle());
        SendMessageW(win32ui::Find(win32ui::AboutControls(), "cmdSysInfo"), BM_CLICK, 0, 0);
        EXPECT_TRUE(IsWindow(about));
        // This machine has no System Information tool registered.
        EXPECT_EQ(shown,
                  std::vector<std::string>{"System Information Is Unavailable At This Time"});
        shown.clear();
        if (key == 0) {
            SendMessageW(win32ui::Find(win32ui::AboutControls(), "cmdOK"), BM_CLICK, 0, 0);
        } else {
            SetFocus(win32ui::Find(win32ui::AboutControls(), "cmdOK"));
            PostMessageW(GetFocus(), WM_KEYDOWN, key, 0);
            Pump(100);
        }
        EXPECT_FALSE(IsWindow(about));
    }
    // Their identifiers are their own: none is one of those Enter and Esc send.
    win32ui::ShowAbout(owner.handle());
    std::vector<int> ids;
    for (const auto& control : win32ui::AboutControls()) {
        const int id = GetDlgCtrlID(control.handle);
        EXPECT_NE(id, IDOK) << control.name;
        EXPECT_NE(id, IDCANCEL) << control.name;
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0) << control.name;
        ids.push_back(id);
    }
    DestroyWindow(win32ui::AboutWindow());
}

// A machine with a local disk and a network drive whose server does not answer.
struct FakeDrives {
    static inline std::vector<std::wstring> asked;
    static std::vector<std::wstring> Roots() { return {L"C:\\", L"N:\\"}; }
    static UINT Type(const std::wstring& root) {
        return root == L"N:\\" ? DRIVE_REMOTE : DRIVE_FIXED;
    }
    static bool Label(const std::wstring& root, std::wstring& label) {
        asked.push_back(root);
        label = L"SYSTEM";
        return true;
    }
    static bool Connection(const std::wstring&, std::wstring& remote) {
        remote = L"\\\\server\\share";
        return true;
    }
};

TEST(DriveList, ANetworkDriveShowsItsConnectionAndItsVolumeIsNeverAsked) {
    FakeDrives::asked.clear();
    win32ui::DriveList::SetProbe(
        {FakeDrives::Roots, FakeDrives::Type, FakeDrives::Label, FakeDrives::Connection});
    win32ui::frmMain window;
    win32ui::DriveList::SetProbe(win32ui::DriveList::kSystem);
    HWND drives = window.Control("Drive1");
    ASSERT_EQ(SendMessageW(drives, CB_GETCOUNT, 0, 0), 2);
    std::vector<std::string> captions;
    for (int i = 0; i < 2; ++i) {
        wchar_t text[64] = {};
        SendMessageW(drives, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
        const std::wstring caption(text);
        captions.emplace_back(caption.begin(), caption.end()); // ASCII only here
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"c: [SYSTEM]", "n: [\\\\server\\share]"}));
    // Both lists asked only the local disk.
    EXPECT_EQ(FakeDrives::asked, (std::vector<std::wstring>{L"C:\\", L"C:\\"}));
}

} // namespace
