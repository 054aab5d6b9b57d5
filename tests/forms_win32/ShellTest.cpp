// How the Windows windows meet the shell and the user: the tray icon when the taskbar is
// late, the tip, message boxes while the window is hidden, the focus, the About box's
// buttons and the drive list's start with a network drive.
#include "forms/win32/MessageLoop.h"
#include "forms/win32/RunChannel.h"
#include "forms/win32/SecondaryWindows.h"
#include "forms/win32/frmMain.h"

#include "RecordingChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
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

// A shell as Shell_NotifyIconW keeps it: one icon, added once (an add of an icon it shows
// fails), changed only while it shows; its taskbar is not there (or busy) for the next
// `failures` calls. What the icon shows, and the balloons asked for.
struct FakeShell {
    static inline int failures = 0;
    static inline bool shown = false;
    static inline std::vector<DWORD> calls;
    static inline std::wstring tip;
    static inline HICON icon = nullptr;
    static inline std::vector<DWORD> balloonIcons;
    static BOOL WINAPI Notify(DWORD message, PNOTIFYICONDATAW data) {
        calls.push_back(message);
        if (failures > 0) {
            --failures;
            return FALSE;
        }
        switch (message) {
        case NIM_ADD:
            if (shown)
                return FALSE;
            shown = true;
            break;
        case NIM_MODIFY:
            if (!shown)
                return FALSE;
            break;
        case NIM_DELETE: {
            const bool was = std::exchange(shown, false);
            return was;
        }
        default:
            return FALSE;
        }
        if (data->uFlags & NIF_TIP)
            tip = data->szTip;
        if (data->uFlags & NIF_ICON)
            icon = data->hIcon;
        if (data->uFlags & NIF_INFO)
            balloonIcons.push_back(data->dwInfoFlags & NIIF_ICON_MASK);
        return TRUE;
    }
    // Explorer ends: its icons go with it.
    static void Restart() { shown = false; }
};

class Tray : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeShell::failures = 0;
        FakeShell::shown = false;
        FakeShell::calls.clear();
        FakeShell::balloonIcons.clear();
        win32ui::frmMain::SetNotifyIconFunction(&FakeShell::Notify);
    }
    void TearDown() override { win32ui::frmMain::SetNotifyIconFunction(&Shell_NotifyIconW); }
};

TEST_F(Tray, ABusyShellIsTriedAgainAtOnceAndAMissingTaskbarUntilItIsThere) {
    {
        win32ui::frmMain window;
        // Explorer fails a call or two while busy: the icon comes all the same.
        FakeShell::failures = 2;
        window.AddTrayIcon("Pellmora by x");
        EXPECT_TRUE(window.TrayAvailable());
        EXPECT_TRUE(FakeShell::shown);
    }
    FakeShell::shown = false;
    FakeShell::calls.clear();
    win32ui::frmMain window;
    // No taskbar yet at login: every call fails for a while.
    FakeShell::failures = 20;
    window.AddTrayIcon("Pellmora by x");
    EXPECT_FALSE(window.TrayAvailable());
    for (int waited = 0; waited < 300 && !window.TrayAvailable(); ++waited)
        Pump(100);
    EXPECT_TRUE(window.TrayAvailable());
    EXPECT_TRUE(FakeShell::shown);
    // Once it is there, no more tries.
    const std::size_t calls = FakeShell::calls.size();
    Pump(2500);
    EXPECT_EQ(FakeShell::calls.size(), calls);
}

TEST_F(Tray, EveryNewTaskbarGetsTheIconUntilTheIconIsRemoved) {
    win32ui::frmMain window;
    const UINT taskbarCreated = window.TaskbarCreatedMessage();
    ASSERT_NE(taskbarCreated, 0u);
    // The first add failed and the taskbar comes before the next try.
    FakeShell::failures = 20;
    window.AddTrayIcon("Pellmora by x");
    EXPECT_FALSE(window.TrayAvailable());
    FakeShell::failures = 0;
    SendMessageW(window.handle(), taskbarCreated, 0, 0);
    EXPECT_TRUE(window.TrayAvailable());
    // Explorer restarts.
    FakeShell::Restart();
    SendMessageW(window.handle(), taskbarCreated, 0, 0);
    EXPECT_TRUE(FakeShell::shown);
    window.RemoveTrayIcon();
    SendMessageW(window.handle(), taskbarCreated, 0, 0);
    EXPECT_FALSE(FakeShell::shown);
    EXPECT_FALSE(window.TrayAvailable());
}

// A taskbar announced while the icon still shows (Explorer's own broadcast after a
// settings change, or another program's): the tray stays, and takes every later state.
TEST_F(Tray, ATaskbarAnnouncedWhileTheIconShowsKeepsTheTrayAndItsStateGoesOn) {
    win32ui::frmMain window;
    window.AddTrayIcon("Pellmora by x");
    ASSERT_TRUE(FakeShell::shown);
    window.SetTrayState(true, "Last backup 21:05: failed");
    const HICON failedIcon = FakeShell::icon;
    SendMessageTimeoutW(HWND_BROADCAST, window.TaskbarCreatedMessage(), 0, 0, SMTO_ABORTIFHUNG,
                        2000, nullptr);
    Pump(200);
    EXPECT_TRUE(window.TrayAvailable()) << "Hide would minimise instead of hiding";
    EXPECT_EQ(FakeShell::icon, failedIcon);
    window.SetTrayState(false, "Last backup 21:06: complete");
    EXPECT_NE(FakeShell::icon, failedIcon) << "the red mark stayed";
    EXPECT_EQ(FakeShell::tip, L"Last backup 21:06: complete");
    window.Notify("Pellmora: backups work again", "All files were copied.", false);
    window.Notify("Pellmora: backup failed", "2 items were not copied.", true);
    EXPECT_EQ(FakeShell::balloonIcons, (std::vector<DWORD>{NIIF_INFO, NIIF_WARNING}));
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
    win32ui::Win32RunChannel(owner).MsgBox("A change was found");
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

// A second start while a message box waits over the window: the box comes forward, not
// the window it keeps disabled.
TEST(Focus, BroughtToTheFrontWhileABoxIsOpenTheBoxComesForward) {
    static win32ui::frmMain* shown = nullptr;
    static HWND other = nullptr;
    win32ui::frmMain window;
    shown = &window;
    ShowWindow(window.handle(), SW_SHOW);
    other = CreateWindowExW(0, L"STATIC", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                            0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    seenBox = SeenBox{};
    SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR timer, DWORD) {
        KillTimer(nullptr, timer);
        SetForegroundWindow(other);
        shown->BringToFront();
        LookAtTheBox(nullptr, 0, 0, 0);
    });
    win32ui::Win32RunChannel(window.handle()).MsgBox("A change was found");
    DestroyWindow(other);
    ASSERT_TRUE(seenBox.found);
    EXPECT_TRUE(seenBox.foreground) << "the box stayed behind";
}

// The About box keeps its focus on the button that had it: after its own message box, and
// after the user went to another window and came back.
TEST(AboutBox, GetsItsFocusBackAfterItsMessageBoxAndAfterTheUserCameBack) {
    win32ui::frmMain owner;
    ShowWindow(owner.handle(), SW_SHOW);
    HWND about = win32ui::ShowAbout(owner.handle());
    HWND sysInfo = win32ui::Find(win32ui::AboutControls(), "cmdSysInfo");
    Pump(100);
    SetFocus(sysInfo);
    // Its own box: "System Information Is Unavailable At This Time", closed by the timer.
    seenBox = SeenBox{};
    SetTimer(nullptr, 0, 100, LookAtTheBox);
    SendMessageW(sysInfo, BM_CLICK, 0, 0);
    Pump(200);
    ASSERT_TRUE(seenBox.found);
    EXPECT_EQ(GetForegroundWindow(), about);
    EXPECT_EQ(GetFocus(), sysInfo);

    HWND other = CreateWindowExW(0, L"STATIC", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(other);
    Pump(100);
    SetForegroundWindow(about);
    Pump(100);
    EXPECT_EQ(GetFocus(), sysInfo);
    DestroyWindow(other);
    DestroyWindow(about);
}

TEST(AboutBox, SystemInfoLooksForTheToolAndLeavesTheBoxOpenWhileOkAndEscCloseIt) {
    testsupport::RecordingChannel boxes;
    std::vector<std::string>& shown = boxes.messages;
    win32ui::frmMain owner;
    for (const UINT key : {0u, UINT(VK_ESCAPE)}) {
        HWND about = win32ui::ShowAbout(owner.handle(), &boxes);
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

// A machine with a local disk, a disk that hangs until it is thawed (the one this test
// runs from), and a network drive whose server does not answer.
struct FakeDrives {
    static inline std::mutex mutex;
    static inline std::vector<std::wstring> asked;
    static inline HANDLE thaw = nullptr;
    static std::vector<std::wstring> Roots() { return {L"C:\\", L"Z:\\", L"N:\\"}; }
    static UINT Type(const std::wstring& root) {
        return root == L"N:\\" ? DRIVE_REMOTE : DRIVE_FIXED;
    }
    static bool Label(const std::wstring& root, std::wstring& label) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            asked.push_back(root);
        }
        if (root == L"Z:\\")
            WaitForSingleObject(thaw, INFINITE);
        label = root == L"C:\\" ? L"SYSTEM" : L"DATA";
        return true;
    }
    static bool Connection(const std::wstring&, std::wstring& remote) {
        remote = L"\\\\server\\share";
        return true;
    }
    static std::vector<std::string> Captions(HWND drives) {
        std::vector<std::string> captions;
        for (int i = 0; i < int(SendMessageW(drives, CB_GETCOUNT, 0, 0)); ++i) {
            wchar_t text[64] = {};
            SendMessageW(drives, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
            const std::wstring caption(text);
            captions.emplace_back(caption.begin(), caption.end()); // ASCII only here
        }
        return captions;
    }
};

TEST(DriveList, LabelsComeWhenReadAHangingDriveHoldsNothingUpAndANetworkDriveIsNeverAsked) {
    FakeDrives::asked.clear();
    FakeDrives::thaw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    win32ui::DriveList::SetProbe(
        {FakeDrives::Roots, FakeDrives::Type, FakeDrives::Label, FakeDrives::Connection});
    // A window that goes while its drive still hangs leaves nothing for the late label.
    std::make_unique<win32ui::frmMain>().reset();
    const ULONGLONG start = GetTickCount64();
    win32ui::frmMain window;
    win32ui::DriveList::SetProbe(win32ui::DriveList::kSystem);
    EXPECT_LT(GetTickCount64() - start, 5000u) << "the window waited for the hanging drive";
    HWND drives = window.Control("Drive1");
    EXPECT_EQ(FakeDrives::Captions(drives),
              (std::vector<std::string>{"c:", "z:", "n: [\\\\server\\share]"}));
    const int picked = int(SendMessageW(drives, CB_GETCURSEL, 0, 0));
    // A label put in is no pick of another drive: the folders shown stay.
    auto folders = [&] {
        HWND list = window.Control("Dir1");
        std::wstring rows;
        for (int i = 0; i < int(SendMessageW(list, LB_GETCOUNT, 0, 0)); ++i) {
            wchar_t row[MAX_PATH] = {};
            SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(row));
            rows += row + std::wstring(L"\n");
        }
        return rows;
    };
    const std::wstring shown = folders();
    for (int waited = 0; waited < 50 && FakeDrives::Captions(drives)[0] == "c:"; ++waited)
        Pump(100);
    EXPECT_EQ(FakeDrives::Captions(drives),
              (std::vector<std::string>{"c: [SYSTEM]", "z:", "n: [\\\\server\\share]"}));
    SetEvent(FakeDrives::thaw);
    for (int waited = 0; waited < 50 && FakeDrives::Captions(drives)[1] == "z:"; ++waited)
        Pump(100);
    EXPECT_EQ(FakeDrives::Captions(drives),
              (std::vector<std::string>{"c: [SYSTEM]", "z: [DATA]", "n: [\\\\server\\share]"}));
    EXPECT_EQ(int(SendMessageW(drives, CB_GETCURSEL, 0, 0)), picked) << "the drive picked moved";
    EXPECT_EQ(folders(), shown);
    Pump(300);
    const std::lock_guard<std::mutex> lock(FakeDrives::mutex);
    EXPECT_EQ(std::count(FakeDrives::asked.begin(), FakeDrives::asked.end(), L"N:\\"), 0);
    CloseHandle(FakeDrives::thaw);
}

} // namespace
