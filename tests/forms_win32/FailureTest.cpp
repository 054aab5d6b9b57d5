// The Windows window with the shared behaviour behind it, after a run that failed: the
// status text, the tray icon and its tip, and the list window. The balloons of a hidden
// window are in the behaviour suite.
#include "forms/win32/MessageLoop.h"
#include "forms/win32/NotCopiedList.h"
#include "forms/win32/frmMain.h"

#include "controller/MainController.h"
#include "controller/RunSummary.h"
#include "controller/Settings.h"
#include "platform/win32/WideText.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using controller::Control;

namespace {

// Settings that stay in memory: these tests look at what the window shows.
class NoSettings : public controller::Settings {
  public:
    void SaveControlSetting(Control, const std::string&) override {}
    std::string LoadControlSetting(Control) override { return {}; }
    void SaveHideFlag() override {}
    std::string ReadHideFlag() override { return "0"; }
    void SaveAutoBoot(int) override {}
    std::string ReadAutoBoot() override { return "0"; }
    void SaveAutoStartBackup(bool) override {}
    std::string ReadAutoStartBackup() override { return ""; }
    void EnableAutoStart() override {}
    void DisableAutoStart() override {}
};

// The text of a row of a list view.
std::string Row(HWND list, int index) {
    wchar_t text[1024] = {};
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = int(std::size(text));
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(index), LPARAM(&item));
    return platform::win32::Utf8(text);
}

std::string ClipboardText() {
    std::string text;
    if (!OpenClipboard(nullptr))
        return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* at = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = platform::win32::Utf8(at);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

std::vector<std::wstring> gOpened;
void StandInViewer(HWND, const std::wstring& path) {
    gOpened.push_back(path);
}

std::string StatusText(HWND status) {
    wchar_t text[512] = {};
    SendMessageW(status, SB_GETTEXTW, 0, LPARAM(text));
    return platform::win32::Utf8(text);
}

// The status bar as it paints itself into a bitmap, pixel by pixel.
std::vector<COLORREF> Painted(HWND status) {
    RECT r{};
    GetClientRect(status, &r);
    HDC screen = GetDC(status);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(status, WM_PRINTCLIENT, WPARAM(dc), PRF_CLIENT | PRF_ERASEBKGND);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < r.bottom; ++y)
        for (int x = 0; x < r.right; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(status, screen);
    return pixels;
}

// An icon's pixels as 32-bit BGRA rows, top row first; its width in `size`.
std::vector<std::uint32_t> IconPixels(HICON icon, int& size) {
    ICONINFO parts{};
    std::vector<std::uint32_t> pixels;
    if (!GetIconInfo(icon, &parts))
        return pixels;
    BITMAP shape{};
    GetObjectW(parts.hbmColor, sizeof shape, &shape);
    size = shape.bmWidth;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    pixels.resize(std::size_t(size) * std::size_t(size));
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, parts.hbmColor, 0, UINT(size), pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(parts.hbmColor);
    DeleteObject(parts.hbmMask);
    return pixels;
}

// A key pressed on the focused control, through the dialog manager as the program's
// message loop passes it.
void Press(HWND control, WPARAM key) {
    for (UINT message : {UINT(WM_KEYDOWN), UINT(WM_KEYUP)}) {
        MSG msg{control, message, key, 0, GetTickCount(), {}};
        if (!win32ui::DialogMessage(msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    MSG pending;
    while (PeekMessageW(&pending, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&pending);
        DispatchMessageW(&pending);
    }
}

class Failure : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("pellmora-failure-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(root_ / "backup");
        _putenv_s("LOCALAPPDATA", (root_ / "state").string().c_str());
        behaviour_.emplace(window_, settings_, window_.Channel());
        window_.SetEvents(&*behaviour_);
        behaviour_->Form_Load();
        window_.SetText(Control::txtSource, (root_ / "missing").string());
        window_.SetText(Control::txtDestination, (root_ / "backup").string());
    }
    void TearDown() override {
        window_.RemoveTrayIcon();
        window_.SetEvents(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    std::filesystem::path root_;
    win32ui::frmMain window_;
    NoSettings settings_;
    std::optional<controller::MainController> behaviour_;
};

TEST_F(Failure, TheStatusTheTrayAndTheListTellIt) {
    SetWindowPos(window_.handle(), nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(window_.handle(), SW_SHOWNOACTIVATE);
    behaviour_->Timer1_Timer();
    EXPECT_EQ(StatusText(window_.Control("status")), "Source folder not found.");
    EXPECT_TRUE(window_.TrayFailed());
    const std::string tip = platform::win32::Utf8(window_.TrayRecord().szTip);
    EXPECT_NE(tip.find("\nLast backup "), std::string::npos) << tip;
    EXPECT_NE(tip.find(": failed"), std::string::npos) << tip;

    // A click on the status bar opens the list.
    NMMOUSE click{};
    click.hdr.hwndFrom = window_.Control("status");
    click.hdr.idFrom = UINT_PTR(GetDlgCtrlID(click.hdr.hwndFrom));
    click.hdr.code = NM_CLICK;
    click.dwItemSpec = 0;
    SendMessageW(window_.handle(), WM_NOTIFY, click.hdr.idFrom, LPARAM(&click));
    HWND list = win32ui::NotCopiedWindow();
    ASSERT_NE(list, nullptr);
    // Over the window it belongs to, not wherever the system puts new windows.
    RECT main{}, shown{};
    GetWindowRect(window_.handle(), &main);
    GetWindowRect(list, &shown);
    EXPECT_NEAR((shown.left + shown.right) / 2, (main.left + main.right) / 2, 1);
    EXPECT_NEAR((shown.top + shown.bottom) / 2, (main.top + main.bottom) / 2, 1);
    HWND rows = FindWindowExW(list, nullptr, WC_LISTVIEWW, nullptr);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(SendMessageW(rows, LVM_GETITEMCOUNT, 0, 0), 1);
    const std::string row = Row(rows, 0);
    EXPECT_EQ(row.rfind((root_ / "missing").string() + ": ", 0), 0u) << row;
    DestroyWindow(list);

    std::filesystem::create_directories(root_ / "missing");
    behaviour_->Timer1_Timer();
    EXPECT_EQ(StatusText(window_.Control("status")), "Complete.");
    EXPECT_FALSE(window_.TrayFailed());
}

TEST_F(Failure, TheTrayShowsTheProgramIconWithARedMarkWhileRunsFail) {
    const HICON normal = window_.TrayRecord().hIcon;
    behaviour_->Timer1_Timer();
    const HICON failed = window_.TrayRecord().hIcon;
    ASSERT_NE(failed, normal);
    int size = 0, failedSize = 0;
    const std::vector<std::uint32_t> before = IconPixels(normal, size);
    const std::vector<std::uint32_t> after = IconPixels(failed, failedSize);
    ASSERT_GT(size, 0);
    ASSERT_EQ(failedSize, size);
    auto red = [](std::uint32_t p) {
        return (p >> 24) > 0x80 && ((p >> 16) & 0xFF) > 0xA0 && ((p >> 8) & 0xFF) < 0x40 &&
               (p & 0xFF) < 0x40;
    };
    int redBefore = 0, redAfter = 0, sameCorner = 0, corner = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(size) + std::size_t(x);
            if (x >= size / 2 && y >= size / 2) {
                redBefore += red(before[i]);
                redAfter += red(after[i]);
            }
            // The program's own picture stays where the mark is not.
            if (x < size / 3 && y < size / 3) {
                ++corner;
                sameCorner += (before[i] & 0xFFFFFF) == (after[i] & 0xFFFFFF);
            }
        }
    EXPECT_GT(redAfter, redBefore + size * size / 16) << "no red mark";
    EXPECT_EQ(sameCorner, corner) << "the program icon is not under the mark";

    std::filesystem::create_directories(root_ / "missing");
    behaviour_->Timer1_Timer();
    EXPECT_EQ(window_.TrayRecord().hIcon, normal);
}

// A run that left 100,000 items: the list holds every one, in a window that can be sized,
// with a scroll bar only where the rows need one; Copy copies them all, Open Log opens the
// run log, and Tab goes from the list to the buttons.
TEST_F(Failure, TheListHoldsEveryItemCopiesThemAllAndOpensTheLog) {
    const std::filesystem::path log = root_ / "pellmora.log";
    std::FILE* file = _wfopen(log.c_str(), L"w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    window_.SetVisible(true);
    window_.SetStatus("3 items not copied.", "C:\\b: why");
    window_.SetFailureList({"C:\\a: why", "C:\\b: why", "C:\\c: why"}, log.string());
    window_.ShowFailureList();
    HWND list = win32ui::NotCopiedWindow();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(GetWindowLongPtrW(list, GWL_STYLE) & WS_THICKFRAME) << "it cannot be sized";
    HWND rows = FindWindowExW(list, nullptr, WC_LISTVIEWW, nullptr);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(SendMessageW(rows, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_FALSE(GetWindowLongPtrW(rows, GWL_STYLE) & WS_VSCROLL) << "a scroll bar for 3 rows";

    std::vector<std::string> lines;
    for (int i = 0; i < 100000; ++i)
        lines.push_back("C:\\src\\f" + std::to_string(100000 + i) + ": Access is denied.");
    window_.SetFailureList(lines, log.string());
    ASSERT_EQ(SendMessageW(rows, LVM_GETITEMCOUNT, 0, 0), 100000);
    EXPECT_EQ(Row(rows, 99999), lines.back());
    EXPECT_TRUE(GetWindowLongPtrW(rows, GWL_STYLE) & WS_VSCROLL) << "no scroll bar";

    // Made larger, the list grows with the window.
    RECT before{}, after{};
    GetWindowRect(rows, &before);
    RECT frame{};
    GetWindowRect(list, &frame);
    SetWindowPos(list, nullptr, 0, 0, frame.right - frame.left + 200,
                 frame.bottom - frame.top + 100, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(rows, &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left + 200);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + 100);

    SendMessageW(list, WM_COMMAND, MAKEWPARAM(11, BN_CLICKED), 0);
    const std::string copied = ClipboardText();
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 99999);
    EXPECT_EQ(copied.substr(copied.rfind('\n') + 1), lines.back());

    gOpened.clear();
    win32ui::SetLogOpener(&StandInViewer);
    HWND openLog = GetDlgItem(list, 12);
    EXPECT_TRUE(IsWindowEnabled(openLog));
    SendMessageW(list, WM_COMMAND, MAKEWPARAM(12, BN_CLICKED), LPARAM(openLog));
    win32ui::SetLogOpener(nullptr);
    EXPECT_EQ(gOpened, std::vector<std::wstring>{log.wstring()});

    // Tab leaves the list for the buttons, and comes back round to it.
    EXPECT_EQ(GetNextDlgTabItem(list, rows, FALSE), GetDlgItem(list, 11));
    EXPECT_EQ(GetNextDlgTabItem(list, GetDlgItem(list, IDOK), FALSE), rows);
    DestroyWindow(list);
}

// A thousand items and one whose name would forge a line and reorder the text around it:
// every item is there, sorted by path, the hostile one escaped. PELLMORA_SHOT_SECONDS keeps
// the window on the screen that long, for a screenshot.
TEST_F(Failure, AHostileNameAmongAThousandItemsIsShownEscaped) {
    FileSync::SyncReport report;
    for (int i = 0; i < 1000; ++i)
        report.notCopied.push_back(
            {"C:\\Users\\ann\\Pictures\\IMG_" + std::to_string(4000 + i) + ".jpg",
             "Access is denied."});
    report.notCopied.push_back({"C:\\Users\\ann\\Pictures\\evil\nfake: line\xe2\x80\xaegpj.exe",
                                "The request could not be performed because of an I/O device "
                                "error."});
    window_.SetVisible(true);
    window_.SetStatus(StatusAfterRun(report), NotCopiedList(report));
    window_.SetFailureList(NotCopiedLines(report), std::string());
    window_.ShowFailureList();
    HWND list = win32ui::NotCopiedWindow();
    ASSERT_NE(list, nullptr);
    HWND rows = FindWindowExW(list, nullptr, WC_LISTVIEWW, nullptr);
    ASSERT_EQ(SendMessageW(rows, LVM_GETITEMCOUNT, 0, 0), 1001);
    EXPECT_EQ(Row(rows, 1000), "C:\\Users\\ann\\Pictures\\evil\\nfake: line\\u202egpj.exe: "
                               "The request could not be performed because of an I/O device "
                               "error.");
    EXPECT_EQ(Row(rows, 0), "C:\\Users\\ann\\Pictures\\IMG_4000.jpg: Access is denied.");
    if (const char* hold = std::getenv("PELLMORA_SHOT_SECONDS")) {
        SendMessageW(rows, LVM_ENSUREVISIBLE, 1000, FALSE);
        const ULONGLONG end = GetTickCount64() + ULONGLONG(std::atoi(hold)) * 1000;
        while (GetTickCount64() < end) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            Sleep(20);
        }
    }
    DestroyWindow(list);
}

TEST_F(Failure, TabReachesTheStatusBarWhereEnterAndSpaceOpenTheList) {
    behaviour_->Timer1_Timer();
    window_.SetVisible(true);
    SetForegroundWindow(window_.handle());
    HWND status = window_.Control("status");
    // Last in the Tab order, after the last control of the description.
    EXPECT_EQ(GetNextDlgTabItem(window_.handle(), window_.Control("Check1"), FALSE), status);
    EXPECT_EQ(GetNextDlgTabItem(window_.handle(), status, FALSE), window_.Control("cmdStart"));

    const std::vector<COLORREF> unfocused = Painted(status);
    SetFocus(status);
    ASSERT_EQ(GetFocus(), status);
    EXPECT_NE(Painted(status), unfocused) << "no focus mark on the status bar";

    for (WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_SPACE)}) {
        SCOPED_TRACE(key == VK_RETURN ? "Enter" : "Space");
        SetFocus(status);
        Press(status, key);
        HWND list = win32ui::NotCopiedWindow();
        ASSERT_NE(list, nullptr);
        DestroyWindow(list);
        // The key opened the list and nothing else: Start was not pressed.
        EXPECT_EQ(window_.Text(Control::cmdStart), "Start");
    }
}

} // namespace
