// The behaviour suite on the Win32 window under Wine: its buttons are clicked, its tray
// menu's commands sent, its tray icon reports as the shell does, and Timer1 ticks in its
// message loop. The shell it adds its icon to is a stand-in, so that the suite can run with
// a tray and without.
#include "Behaviour.h"
#include "MemorySettings.h"
#include "RecordingChannel.h"
#include "SuiteSupport.h"
#include "TempFolder.h"

#include "controller/MainController.h"
#include "controller/WindowDescription.h"
#include "forms/win32/NotCopiedList.h"
#include "forms/win32/SecondaryWindows.h"
#include "forms/win32/frmMain.h"
#include "platform/win32/WideText.h"
#include "watch/FileDetect.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace {

using controller::Control;
using controller::windows::Id;
namespace fs = std::filesystem;

// The shell: accepts the icon or, without a tray, refuses it; remembers whether the
// window asks for an icon now.
bool gShellAccepts = true;
bool gIconAsked = false;

// The balloons the shell was asked to show, title and text.
std::vector<std::string> gBalloons;

BOOL WINAPI StandInShell(DWORD operation, PNOTIFYICONDATAW data) {
    if (operation == NIM_MODIFY && (data->uFlags & NIF_INFO))
        gBalloons.push_back(platform::win32::Utf8(data->szInfoTitle) + "\n" +
                            platform::win32::Utf8(data->szInfo));
    if (operation == NIM_ADD) {
        gIconAsked = true;
        return gShellAccepts;
    }
    if (operation == NIM_DELETE)
        gIconAsked = false;
    // Without a tray there is no icon to change either.
    return operation == NIM_MODIFY ? BOOL(gShellAccepts) : TRUE;
}

// The window as the program makes it, saying on its way out what it leaves behind.
class WitnessedWindow : public win32ui::frmMain {
  public:
    using frmMain::frmMain;
    [[noreturn]] void EndProgram() override {
        std::fprintf(
            stderr, "%s\n",
            behaviour::EndedLine(gIconAsked, FileDetect::WatchHandle > 0, TimerEnabled()).c_str());
        std::fflush(stderr);
        frmMain::EndProgram();
    }
};

// Where a death test's child, a new run of this program, finds its parent's folder.
constexpr char kRootVariable[] = "PELLMORA_BEHAVIOUR_ROOT";

// Closes the tray menu as soon as it is open, and says that it was.
bool gMenuSeen = false;
void CALLBACK CloseMenu(HWND, UINT, UINT_PTR, DWORD) {
    if (HWND menu = FindWindowW(L"#32768", nullptr); menu && IsWindowVisible(menu)) {
        gMenuSeen = true;
        EndMenu();
    }
}

// Answers the shell's folder dialog as soon as it is open: selects the answer and presses
// OK, presses OK on the folder it opened at, or cancels. Gives up after a while, so a dialog
// that takes no answer fails the test instead of hanging it.
struct FolderDialog {
    HWND owner = nullptr;
    std::optional<std::wstring> answer;
    bool asOpened = false;
    // The folder selected when the dialog was last looked at, while it waits to settle.
    std::optional<std::wstring> openedAt;
    bool settled = false;
    HWND seenOwner = nullptr;
    bool seen = false;
    bool answered = false;
    ULONGLONG giveUpAt = 0;
} gFolderDialog;

// The first shown window of a class, for EnumThreadWindows and EnumChildWindows.
struct ClassSearch {
    std::wstring_view name;
    HWND found = nullptr;
};
BOOL CALLBACK FindShownOfClass(HWND window, LPARAM search) {
    auto& s = *reinterpret_cast<ClassSearch*>(search);
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (IsWindowVisible(window) && s.name == name) {
        s.found = window;
        return FALSE;
    }
    return TRUE;
}

HWND TreeOf(HWND dialog) {
    ClassSearch search{WC_TREEVIEWW};
    EnumChildWindows(dialog, &FindShownOfClass, LPARAM(&search));
    return search.found;
}

// The name of the folder the dialog's tree has selected.
std::wstring SelectedName(HWND dialog) {
    HWND tree = TreeOf(dialog);
    if (!tree)
        return {};
    wchar_t text[MAX_PATH] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = TreeView_GetSelection(tree);
    item.pszText = text;
    item.cchTextMax = MAX_PATH;
    if (!item.hItem || !TreeView_GetItem(tree, &item))
        return {};
    return text;
}

std::wstring ItemText(HWND tree, HTREEITEM at) {
    wchar_t text[MAX_PATH] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = at;
    item.pszText = text;
    item.cchTextMax = MAX_PATH;
    return TreeView_GetItem(tree, &item) ? text : L"";
}

// The child of `parent` whose name satisfies `is`, the folder opened for its children first.
template <typename Is> HTREEITEM ChildWhere(HWND tree, HTREEITEM parent, Is is) {
    TreeView_Expand(tree, parent, TVE_EXPAND);
    for (HTREEITEM child = TreeView_GetChild(tree, parent); child;
         child = TreeView_GetNextSibling(tree, child))
        if (is(ItemText(tree, child)))
            return child;
    return nullptr;
}

// Selects `path` ("C:\a\b") in the dialog's tree as a user does, opening one folder after
// another by name. The dialog's own BFFM_SETSELECTION walks the tree by the folders' recorded
// times, and under Wine misses a folder that changed since it was listed.
bool SelectInTree(HWND dialog, const std::wstring& path) {
    HWND tree = TreeOf(dialog);
    HTREEITEM desktop = tree ? TreeView_GetRoot(tree) : nullptr;
    if (!desktop || path.size() < 3)
        return false;
    // The drive shows as "Label (C:)", under the computer.
    const std::wstring drive = L"(" + path.substr(0, 2) + L")";
    auto isDrive = [&](const std::wstring& name) { return name.find(drive) != std::wstring::npos; };
    HTREEITEM at = nullptr;
    for (HTREEITEM top = TreeView_GetChild(tree, desktop); top && !at;
         top = TreeView_GetNextSibling(tree, top))
        at = ChildWhere(tree, top, isDrive);
    for (const auto& part : std::filesystem::path(path).relative_path()) {
        if (!at)
            return false;
        at = ChildWhere(tree, at, [&](const std::wstring& name) {
            return CompareStringOrdinal(name.c_str(), -1, part.c_str(), -1, TRUE) == CSTR_EQUAL;
        });
    }
    return at && TreeView_SelectItem(tree, at);
}

void CALLBACK AnswerFolderDialog(HWND, UINT, UINT_PTR, DWORD) {
    FolderDialog& f = gFolderDialog;
    ClassSearch search{L"#32770"};
    EnumThreadWindows(GetCurrentThreadId(), &FindShownOfClass, LPARAM(&search));
    HWND dialog = search.found;
    if (!dialog || f.answered)
        return;
    f.seen = true;
    f.seenOwner = GetWindow(dialog, GW_OWNER);
    const bool inTime = GetTickCount64() < f.giveUpAt;
    if ((f.asOpened || f.answer) && inTime && !f.settled) {
        // Nothing until the tree has settled on the folder it opens at: the same one on two
        // looks in a row.
        const std::wstring selected = SelectedName(dialog);
        f.settled = !selected.empty() && f.openedAt == selected;
        f.openedAt = selected;
        if (!f.settled)
            return;
    }
    if (f.asOpened && inTime) {
        if (!IsWindowEnabled(GetDlgItem(dialog, IDOK)))
            return;
        f.answered = true;
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    } else if (f.answer && inTime) {
        const std::wstring leaf = std::filesystem::path(*f.answer).filename().wstring();
        if (!SelectInTree(dialog, *f.answer) || SelectedName(dialog) != leaf)
            return;
        if (!IsWindowEnabled(GetDlgItem(dialog, IDOK)))
            return;
        f.answered = true;
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    } else {
        // Out of time, an answer the case asked for turns into a cancel: say so, rather than
        // let the case fail on what a cancel leaves.
        if (f.asOpened || f.answer)
            ADD_FAILURE() << "the folder dialog did not settle on a folder in time";
        f.answered = true;
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
}

class Win32Window : public testing::Test {
  protected:
    void SetUp() override {
        FileDetect::WatchHandle = 0;
        FileDetect::StopRequested = 0;
        gShellAccepts = true;
        gIconAsked = false;
        gBalloons.clear();
        win32ui::frmMain::SetNotifyIconFunction(&StandInShell);
        if (const char* inherited = std::getenv(kRootVariable); inherited && *inherited) {
            root_ = inherited;
        } else {
            folder_.emplace();
            root_ = folder_->path();
            _putenv_s(kRootVariable, root_.c_str());
        }
    }
    void TearDown() override {
        channel_.onEvents = {};
        FileDetect::StopWatching();
        behaviour_.reset();
        window_.reset();
        if (front_)
            DestroyWindow(front_);
        if (HWND list = win32ui::NotCopiedWindow())
            DestroyWindow(list);
        win32ui::frmMain::SetNotifyIconFunction(&Shell_NotifyIconW);
        if (folder_)
            _putenv_s(kRootVariable, "");
    }

    struct Driver : behaviour::MemorySettingsDriver {
        explicit Driver(Win32Window& test) : MemorySettingsDriver(test.settings_), t(test) {}
        win32ui::frmMain& w() { return *t.window_; }
        HWND control(Control which) { return w().Control(controller::ControlName(which)); }
        HWND named(const char* name) { return w().Control(name); }
        void command(Id id) { SendMessageW(w().handle(), WM_COMMAND, WPARAM(id), 0); }
        void pump() {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }

        void newWindow() override {
            t.behaviour_.reset();
            t.window_.reset();
            t.window_ = std::make_unique<WitnessedWindow>(t.channel_);
            t.behaviour_ =
                std::make_unique<controller::MainController>(*t.window_, t.settings_, t.channel_);
            t.window_->SetEvents(t.behaviour_.get());
        }
        void load() override { t.behaviour_->Form_Load(); }
        void setText(Control control, const std::string& text) override {
            w().SetText(control, text);
        }
        std::string text(Control control) override { return w().Text(control); }
        // Characters as the keyboard sends them, at the end of the text.
        void type(Control box, const std::string& keys) override {
            HWND edit = control(box);
            const int end = GetWindowTextLengthW(edit);
            SendMessageW(edit, EM_SETSEL, end, end);
            for (const char key : keys)
                SendMessageW(edit, WM_CHAR, WPARAM(key == '\b' ? VK_BACK : key), 1);
        }
        void clickBox(Control box) override { SendMessageW(control(box), BM_CLICK, 0, 0); }
        void setValue(Control box, int value) override { w().SetValue(box, value); }
        // What the box shows.
        int value(Control box) override {
            return int(SendMessageW(control(box), BM_GETCHECK, 0, 0));
        }
        bool enabled(Control which) override { return IsWindowEnabled(control(which)); }
        void setTimer(int interval, bool armed) override {
            w().SetTimerInterval(interval);
            w().SetTimerEnabled(armed);
        }
        int timerInterval() override { return w().TimerInterval(); }
        bool timerArmed() override { return w().TimerEnabled(); }
        int runsInProgress() override { return t.behaviour_->RunsInProgress(); }

        void clickStart() override { SendMessageW(named("cmdStart"), BM_CLICK, 0, 0); }
        void startMonitor() override { command(Id::menuStart); }
        void stopMonitor() override { command(Id::menuStop); }
        bool tick(const std::function<bool()>& done) override {
            const ULONGLONG end = GetTickCount64() + 5000;
            while (!done()) {
                if (GetTickCount64() > end)
                    return false;
                pump();
                Sleep(5);
            }
            return true;
        }
        void tickNow() override { t.behaviour_->Timer1_Timer(); }
        // The window's clock beats once a second by itself.
        void clockBeat() override {
            const ULONGLONG end = GetTickCount64() + 1100;
            while (GetTickCount64() < end) {
                pump();
                Sleep(5);
            }
        }
        std::string lastFullWalkReason() override { return t.behaviour_->LastFullWalkReason(); }
        void clickHide() override { SendMessageW(named("cmdHide"), BM_CLICK, 0, 0); }
        void pickFolder(Control box, const std::optional<std::string>& answer) override {
            gFolderDialog = {};
            if (answer)
                gFolderDialog.answer = platform::win32::Wide(*answer);
            answerFolderDialog(box);
        }
        bool pickWhereTheDialogOpens(Control box) override {
            gFolderDialog = {};
            gFolderDialog.asOpened = true;
            answerFolderDialog(box);
            return true;
        }
        void answerFolderDialog(Control box) {
            // Wine's tree fills itself folder by folder; on a loaded machine that took over
            // 5 s, and a case then failed on the cancel its time-out gave.
            gFolderDialog.giveUpAt = GetTickCount64() + 20000;
            const UINT_PTR timer = SetTimer(nullptr, 0, 50, &AnswerFolderDialog);
            SendMessageW(named(box == Control::txtSource ? "Command1" : "Command2"), BM_CLICK, 0,
                         0);
            KillTimer(nullptr, timer);
            EXPECT_TRUE(gFolderDialog.seen) << "no folder dialog";
            EXPECT_EQ(gFolderDialog.seenOwner, w().handle()) << "the dialog is not the window's";
        }
        std::string homeFolder() override {
            PWSTR profile = nullptr;
            std::string home;
            if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &profile)))
                home = platform::win32::Utf8(profile);
            CoTaskMemFree(profile);
            return home;
        }
        void menuShow() override { command(Id::menuShow); }
        void menuHide() override { command(Id::menuHide); }
        void anotherStart() override {
            EXPECT_EQ(SendMessageW(w().handle(), win32ui::frmMain::AnotherStartMessage(), 0, 0),
                      win32ui::frmMain::kAnotherStartAnswer);
        }
        void leave(behaviour::Way way) override {
            switch (way) {
            case behaviour::Way::ExitButton:
                SendMessageW(named("Command3"), BM_CLICK, 0, 0);
                break;
            case behaviour::Way::TrayExit:
                command(Id::menuExit);
                break;
            case behaviour::Way::CloseBox:
                SendMessageW(w().handle(), WM_CLOSE, 0, 0);
                break;
            }
        }

        bool openHelpAndAbout() override {
            SendMessageW(named("Command5"), BM_CLICK, 0, 0);
            SendMessageW(named("Command4"), BM_CLICK, 0, 0);
            EXPECT_TRUE(IsWindowVisible(win32ui::HelpWindow()));
            EXPECT_TRUE(IsWindowVisible(win32ui::AboutWindow()));
            return true;
        }
        bool closeInTheEventLoop() override {
            PostMessageW(w().handle(), WM_CLOSE, 0, 0);
            bool ended = false;
            const ULONGLONG end = GetTickCount64() + 5000;
            while (!ended && GetTickCount64() < end) {
                MSG message;
                if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                    Sleep(5);
                } else if (message.message == WM_QUIT) {
                    ended = true;
                } else {
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
            }
            // The program would end here; the windows it leaves go with it.
            if (HWND help = win32ui::HelpWindow())
                DestroyWindow(help);
            if (HWND about = win32ui::AboutWindow())
                DestroyWindow(about);
            return ended;
        }

        bool visible() override { return IsWindowVisible(w().handle()); }
        bool minimized() override { return IsIconic(w().handle()); }
        void place(bool visible, bool minimized) override {
            ShowWindow(w().handle(), !visible    ? SW_HIDE
                                     : minimized ? SW_SHOWMINIMIZED
                                                 : SW_SHOWNORMAL);
        }
        // Whether the window, or a window it owns over it, is in front now; then another
        // window of the test's own is put in front, so that the next answer tells whether
        // the window came back.
        std::optional<bool> cameToFront() override {
            HWND foreground = GetForegroundWindow();
            const bool front = foreground && (foreground == w().handle() ||
                                              GetWindow(foreground, GW_OWNER) == w().handle());
            if (!t.front_)
                t.front_ = CreateWindowExW(0, L"STATIC", L"in front", WS_POPUP | WS_VISIBLE, 0, 0,
                                           40, 20, nullptr, nullptr, nullptr, nullptr);
            SetForegroundWindow(t.front_);
            return front;
        }

        std::vector<bool> trayChoices() override { return {true, false}; }
        void setTrayAvailable(bool available) override { gShellAccepts = available; }
        bool trayIcon() override { return gIconAsked; }
        std::string trayTip() override { return platform::win32::Utf8(w().TrayRecord().szTip); }
        bool trayReport(behaviour::TrayReport report) override {
            // The shell puts the mouse message where a move has its X, the icon's
            // identifier where it has its key flags.
            gMenuSeen = false;
            const UINT_PTR watch = SetTimer(nullptr, 0, 50, &CloseMenu);
            SendMessageW(w().handle(), WM_MOUSEMOVE, WPARAM(w().TrayRecord().uID),
                         MAKELPARAM(int(report), 0));
            KillTimer(nullptr, watch);
            pump();
            return true;
        }
        bool setTwipsPerPixel(double) override { return false; }
        bool trayMenuOpened() override { return std::exchange(gMenuSeen, false); }

        std::string statusText() override {
            wchar_t shown[256] = {};
            SendMessageW(named("status"), SB_GETTEXTW, 0, LPARAM(shown));
            return platform::win32::Utf8(shown);
        }
        std::string notCopied() override { return w().NotCopied(); }
        // What the shell was given to show.
        std::vector<std::string> notifications() override { return gBalloons; }
        void clickNotification() override { trayReport(behaviour::TrayReport::BalloonClick); }
        bool failureListOpen() override {
            HWND list = w().FailureListWindow();
            return list && IsWindowVisible(list);
        }
        std::vector<std::string> takeMessages() override {
            return std::exchange(t.channel_.messages, {});
        }
        void onPendingEvents(std::function<void()> handler) override {
            t.channel_.onEvents = std::move(handler);
        }
        // In the form the shell gives paths back, so that a folder picked in its dialog
        // reads as the folder the test made.
        std::string folder(const std::string& relative) override {
            const fs::path path =
                (behaviour::PathOf(t.root_) / behaviour::PathOf(relative)).lexically_normal();
            fs::create_directories(path);
            const auto text = path.u8string();
            return std::string(text.begin(), text.end());
        }

        Win32Window& t;
    };

    behaviour::Driver& driver() { return driver_; }

    std::optional<testsupport::TempFolder> folder_;
    std::string root_;
    HWND front_ = nullptr;
    behaviour::MemorySettings settings_;
    // The window's and the runs' boxes are written down; at the runs' event points only
    // the test's handler runs, as a click arriving there would.
    testsupport::RecordingChannel channel_;
    std::unique_ptr<win32ui::frmMain> window_;
    std::unique_ptr<controller::MainController> behaviour_;
    Driver driver_{*this};
};

PELLMORA_BEHAVIOUR_TESTS(Win32Window)

} // namespace
