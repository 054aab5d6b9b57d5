#include "forms/win32/frmMain.h"

#include "ProductInfo.h"
#include "forms/win32/SecondaryWindows.h"
#include "platform/Hooks.h"
#include "platform/win32/WideText.h"

#include <commctrl.h>
#include <shlobj.h>
#include <windowsx.h>

#include <cstdlib>
#include <string_view>
#include <utility>

namespace win32ui {
namespace {

constexpr wchar_t kClassName[] = L"PellmoraMain";
constexpr int kFirstControlId = 100;
constexpr UINT_PTR kTimer1 = 1;
constexpr UINT_PTR kClockTimer = 2;
constexpr UINT kTrayIconId = 1;

enum MenuItem : UINT {
    menuStart = 300,
    menuStop,
    menuShow,
    menuHide,
    menuExit,
};

// The frame's place: the controls inside it are placed relative to it.
constexpr Twips kFrame{120, 600, 10935, 5295};

constexpr DWORD kButton = WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kCheckBox = WS_TABSTOP | BS_3STATE;
constexpr DWORD kTextBox = WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kLabel = SS_LEFT | SS_NOPREFIX;

std::wstring Wide(const char* text) {
    return platform::win32::Wide(text);
}

void RegisterClassOnce() {
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = DefWindowProcW; // replaced per window once it exists
    windowClass.hInstance = Module();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
    registered = true;
}

int ValueIndex(controller::Control control) {
    switch (control) {
    case controller::Control::chkFolderChange:
        return 0;
    case controller::Control::chkStartwithWindows:
        return 1;
    case controller::Control::Check1:
        return 2;
    default:
        return -1;
    }
}

} // namespace

const wchar_t* frmMain::ClassName() {
    return kClassName;
}

UINT frmMain::AnotherStartMessage() {
    static const UINT message = RegisterWindowMessageW(L"Pellmora.AnotherStart");
    return message;
}

frmMain::frmMain() {
    INITCOMMONCONTROLSEX common{sizeof common, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&common);
    RegisterClassOnce();
    // A fixed single border with a close box only: no sizing border, no minimise or
    // maximise box.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    const std::wstring caption =
        Wide(product::kName) + Wide(", Folder Back-up Utility by ") + Wide(product::kSiteName);
    window_ =
        CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, caption.c_str(), style, CW_USEDEFAULT,
                        CW_USEDEFAULT, 100, 100, nullptr, nullptr, Module(), nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, LONG_PTR(this));
    SetWindowLongPtrW(window_, GWLP_WNDPROC, LONG_PTR(&frmMain::Procedure));
    dpi_ = DpiOf(window_);
    SetClientSize(window_, 11235, 6735, dpi_);

    bigIcon_ = ProgramIcon(SM_CXICON);
    smallIcon_ = ProgramIcon(SM_CXSMICON);
    SendMessageW(window_, WM_SETICON, ICON_BIG, LPARAM(bigIcon_));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, LPARAM(smallIcon_));

    font_ = WindowFont(dpi_);
    minutesFont_ = NamedFont(L"Verdana", 825, dpi_);
    createControls();
    createTrayMenu();
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    showClock();
    SetTimer(window_, kClockTimer, 1000, nullptr);
    SetFocus(Control("cmdStart"));
}

frmMain::~frmMain() {
    if (trayAdded_)
        Shell_NotifyIconW(NIM_DELETE, &tray_);
    if (window_) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    if (menuSystray_)
        DestroyMenu(menuSystray_);
    DeleteObject(font_);
    DeleteObject(minutesFont_);
    if (bigIcon_)
        DestroyIcon(bigIcon_);
    if (smallIcon_)
        DestroyIcon(smallIcon_);
}

HWND frmMain::add(const char* name, const wchar_t* className, const wchar_t* caption, DWORD style,
                  const Twips& place, bool inFrame) {
    places_.emplace_back(place, inFrame);
    const RECT r = placeOf(places_.size() - 1);
    const int id = kFirstControlId + int(controls_.size());
    // Every control is a child of the window itself, the frame's too, so that the focus
    // order can go in and out of the frame as the window's table has it.
    // Text boxes are sunk into the window, where the user expects to type.
    const bool sunk = className == std::wstring_view(WC_EDITW);
    HWND control = CreateWindowExW(sunk ? WS_EX_CLIENTEDGE : 0, className, caption,
                                   WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, r.left, r.top,
                                   r.right - r.left, r.bottom - r.top, window_,
                                   reinterpret_cast<HMENU>(INT_PTR(id)), Module(), nullptr);
    SendMessageW(control, WM_SETFONT, WPARAM(font_), FALSE);
    controls_.push_back({name, control});
    return control;
}

void frmMain::createControls() {
    // Made in the focus order: the order of the window's children is the order Tab takes.
    add("cmdStart", WC_BUTTONW, L"Start", kButton, {9240, 6000, 1815, 375}, false);
    HWND minutes =
        add("txtMins", WC_EDITW, L"1", kTextBox | ES_RIGHT, {1320, 120, 375, 285}, false);
    SetWindowLongPtrW(minutes, GWL_EXSTYLE, WS_EX_CLIENTEDGE);
    SendMessageW(minutes, WM_SETFONT, WPARAM(minutesFont_), FALSE);
    add("chkFolderChange", WC_BUTTONW, L"on Folder Change", kCheckBox, {3240, 120, 1575, 375},
        false);
    add("Command1", WC_BUTTONW, L"...", kButton, {4920, 4680, 375, 375}, true);
    add("txtSource", WC_EDITW, L"", kTextBox, {960, 4680, 3735, 375}, true);
    add("Command2", WC_BUTTONW, L"...", kButton, {10320, 4680, 375, 375}, true);
    add("txtDestination", WC_EDITW, L"", kTextBox, {6480, 4680, 3735, 375}, true);
    add("chkStartwithWindows", WC_BUTTONW, L"Start With Windows?", kCheckBox,
        {120, 6000, 2055, 255}, false);
    add("cmdHide", WC_BUTTONW, L"&Hide", kButton, {6480, 120, 1095, 255}, false);
    // A drop-down's height is its closed field; the list below it opens over the window.
    const DWORD dropDown = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    HWND drive1 = add("Drive1", WC_COMBOBOXW, L"", dropDown, {240, 480, 5055, 3000}, true);
    HWND drive2 = add("Drive2", WC_COMBOBOXW, L"", dropDown, {5520, 480, 5175, 3000}, true);
    for (HWND drive : {drive1, drive2})
        SendMessageW(drive, CB_SETITEMHEIGHT, WPARAM(-1), Pixels(315, dpi_) - 6);
    const DWORD list = WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    HWND dir1 = add("Dir1", WC_LISTBOXW, L"", list, {240, 840, 5055, 3690}, true);
    HWND dir2 = add("Dir2", WC_LISTBOXW, L"", list, {5520, 840, 5175, 3690}, true);
    add("Command3", WC_BUTTONW, L"E&xit", kButton, {10080, 120, 1095, 255}, false);
    add("Command4", WC_BUTTONW, L"&About", kButton, {8880, 120, 1095, 255}, false);
    add("Command5", WC_BUTTONW, L"H&elp", kButton, {7680, 120, 1095, 255}, false);
    add("Check1", WC_BUTTONW, L"Start backup automatically", kCheckBox, {2400, 6000, 4215, 255},
        false);

    // Then what takes no focus; the frame last, beneath the controls it holds.
    add("Label1", WC_STATICW, L"Back up Every:", kLabel, {120, 180, 1335, 255}, false);
    add("Label7", WC_STATICW, L"minute(s)", kLabel, {1800, 195, 975, 255}, false);
    add("Label6", WC_STATICW, L"/ or /", SS_CENTER | SS_NOPREFIX, {2640, 195, 375, 255}, false);
    add("Label8", WC_STATICW, L"Source:", kLabel, {240, 240, 975, 255}, true);
    add("Label9", WC_STATICW, L"Destination:", kLabel, {5520, 240, 2775, 255}, true);
    add("Label4", WC_STATICW, L"Source:", kLabel, {240, 4680, 975, 255}, true);
    add("Label5", WC_STATICW, L"Destination:", kLabel, {5520, 4680, 2775, 255}, true);
    status_ = add("status", STATUSCLASSNAMEW, L"", CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER,
                  {0, 6465, 11235, 270}, false);
    add("frameFolders", WC_BUTTONW, L"Folder Options", BS_GROUPBOX, kFrame, false);

    setStatusParts();
    // The items a run did not copy show as the tip of the text panel.
    statusTip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                 WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0, 0, window_,
                                 nullptr, Module(), nullptr);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = status_;
    tool.uId = 1;
    SendMessageW(status_, SB_GETRECT, 0, LPARAM(&tool.rect));
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(statusTip_, TTM_ADDTOOLW, 0, LPARAM(&tool));
    SendMessageW(statusTip_, TTM_SETMAXTIPWIDTH, 0, Pixels(9000, dpi_));
    SendMessageW(statusTip_, TTM_SETDELAYTIME, TTDT_AUTOPOP, 30000);

    drive1_ = std::make_unique<DriveList>(drive1);
    drive2_ = std::make_unique<DriveList>(drive2);
    dir1_ = std::make_unique<FolderList>(dir1);
    dir2_ = std::make_unique<FolderList>(dir2);
}

RECT frmMain::placeOf(std::size_t index) const {
    const auto& [place, inFrame] = places_[index];
    const POINT origin =
        inFrame ? POINT{Pixels(kFrame.left, dpi_), Pixels(kFrame.top, dpi_)} : POINT{0, 0};
    return PixelRect(place, dpi_, origin);
}

void frmMain::setStatusParts() {
    // The status bar's three panels: text, time and date, 8025 and 1440 twips wide.
    const int edges[] = {Pixels(8025, dpi_), Pixels(8025 + 1440, dpi_), -1};
    SendMessageW(status_, SB_SETPARTS, 3, LPARAM(edges));
    if (statusTip_) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = status_;
        tool.uId = 1;
        SendMessageW(status_, SB_GETRECT, 0, LPARAM(&tool.rect));
        SendMessageW(statusTip_, TTM_NEWTOOLRECTW, 0, LPARAM(&tool));
    }
}

void frmMain::relayout(int dpi) {
    dpi_ = dpi;
    const HFONT oldFont = std::exchange(font_, WindowFont(dpi_));
    const HFONT oldMinutesFont = std::exchange(minutesFont_, NamedFont(L"Verdana", 825, dpi_));
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        const RECT r = placeOf(i);
        HWND control = controls_[i].handle;
        SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        const HFONT font = controls_[i].name == "txtMins" ? minutesFont_ : font_;
        SendMessageW(control, WM_SETFONT, WPARAM(font), TRUE);
    }
    for (const char* drive : {"Drive1", "Drive2"})
        SendMessageW(Control(drive), CB_SETITEMHEIGHT, WPARAM(-1), Pixels(315, dpi_) - 6);
    setStatusParts();
    SetClientSize(window_, 11235, 6735, dpi_);
    DeleteObject(oldFont);
    DeleteObject(oldMinutesFont);
}

void frmMain::createTrayMenu() {
    // Never shown as a menu bar; the tray pops it up.
    menuSystray_ = CreatePopupMenu();
    AppendMenuW(menuSystray_, MF_STRING, menuStart, L"Start Monitor");
    AppendMenuW(menuSystray_, MF_STRING, menuStop, L"Stop Monitor");
    AppendMenuW(menuSystray_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menuSystray_, MF_STRING, menuShow, L"Show");
    AppendMenuW(menuSystray_, MF_STRING, menuHide, L"Hide");
    AppendMenuW(menuSystray_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menuSystray_, MF_STRING, menuExit, L"Exit");
}

LRESULT CALLBACK frmMain::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<frmMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT frmMain::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_TIMER:
        if (wParam == kClockTimer) {
            showClock();
        } else if (wParam == kTimer1 && !inTick_ && events_) {
            // A handler that lets pending events through must not start the next tick
            // inside this one.
            inTick_ = true;
            events_->Timer1_Timer();
            inTick_ = false;
        }
        return 0;
    case WM_DPICHANGED: {
        // Moved to a screen of another DPI: the same twips, in that screen's pixels.
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        relayout(HIWORD(wParam));
        return 0;
    }
    case WM_CTLCOLORSTATIC:
        // Labels and check boxes on the window's own face, not on a text box's white.
        SetBkMode(HDC(wParam), TRANSPARENT);
        // The system's text colour for that face: a high-contrast theme changes both.
        SetTextColor(HDC(wParam), GetSysColor(COLOR_BTNTEXT));
        return LRESULT(GetSysColorBrush(COLOR_BTNFACE));
    case WM_MOUSEMOVE:
        // The tray reports arrive as this window's mouse moves, the mouse message standing
        // where a move has its X; the icon's identifier stands in the key flags. A move of
        // the real mouse over the window is told apart by its Y, which a report leaves 0,
        // and by its flags, so moving across the window never opens the tray menu.
        if (events_ && wParam == kTrayIconId && HIWORD(lParam) == 0) {
            const double x = GET_X_LPARAM(lParam) * TwipsPerPixelX();
            events_->Form_MouseMove(0, 0, x, 0);
        }
        return 0;
    case WM_CLOSE:
        if (events_)
            events_->CloseBox();
        DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        KillTimer(window_, kTimer1);
        KillTimer(window_, kClockTimer);
        window_ = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    if (message == AnotherStartMessage() && message != 0 && events_) {
        events_->AnotherStart();
        return kAnotherStartAnswer;
    }
    if (message == taskbarCreated_ && taskbarCreated_ != 0 && trayAdded_) {
        // Explorer has restarted: its new tray knows nothing of the icon.
        Shell_NotifyIconW(NIM_ADD, &tray_);
        return 0;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void frmMain::onCommand(int id, int code) {
    if (!events_)
        return;
    using controller::Control;
    const int index = id - kFirstControlId;
    const std::string name = index >= 0 && std::size_t(index) < controls_.size()
                                 ? controls_[std::size_t(index)].name
                                 : std::string();
    switch (id) {
    case menuStart:
        events_->menuStart_Click();
        return;
    case menuStop:
        events_->menuStop_Click();
        return;
    case menuShow:
        events_->menuShow_Click();
        return;
    case menuHide:
        events_->menuHide_Click();
        return;
    case menuExit:
        events_->menuExit_Click();
        return;
    default:
        break;
    }
    if (code == BN_CLICKED) {
        if (name == "cmdStart")
            events_->cmdStart_Click();
        else if (name == "cmdHide")
            events_->cmdHide_Click();
        else if (name == "Command3")
            events_->Command3_Click();
        else if (name == "Command4")
            ShowAbout(window_);
        else if (name == "Command5")
            ShowHelp();
        else if (name == "Command1")
            pickFolder(Control::txtSource);
        else if (name == "Command2")
            pickFolder(Control::txtDestination);
        else if (name == "chkFolderChange")
            onCheckBoxClicked(Control::chkFolderChange);
        else if (name == "chkStartwithWindows")
            onCheckBoxClicked(Control::chkStartwithWindows);
        else if (name == "Check1")
            onCheckBoxClicked(Control::Check1);
    } else if (code == EN_CHANGE && name == "txtMins") {
        events_->txtMins_Change();
    } else if (code == CBN_SELCHANGE && name == "Drive1") {
        followDrive(*drive1_, *dir1_, Control::txtSource);
    } else if (code == CBN_SELCHANGE && name == "Drive2") {
        followDrive(*drive2_, *dir2_, Control::txtDestination);
    } else if (code == LBN_DBLCLK && name == "Dir1") {
        const int row = int(SendMessageW(dir1_->handle(), LB_GETCURSEL, 0, 0));
        openFolder(*dir1_, Control::txtSource, dir1_->PathAt(row));
    } else if (code == LBN_DBLCLK && name == "Dir2") {
        const int row = int(SendMessageW(dir2_->handle(), LB_GETCURSEL, 0, 0));
        openFolder(*dir2_, Control::txtDestination, dir2_->PathAt(row));
    }
}

void frmMain::onCheckBoxClicked(controller::Control box) {
    // A click ticks an unticked or greyed box and unticks a ticked one.
    SetValue(box, Value(box) == 1 ? 0 : 1);
}

void frmMain::followDrive(DriveList& drive, FolderList& folders, controller::Control box) {
    // A drive that is not ready leaves the folder list where it was, without a message.
    openFolder(folders, box, DriveList::CurrentFolderOn(drive.Drive()));
}

void frmMain::openFolder(FolderList& folders, controller::Control box, const std::wstring& path) {
    const std::wstring before = folders.Path();
    if (folders.SetPath(path) && folders.Path() != before && events_)
        events_->FolderChosen(box, platform::win32::Utf8(folders.Path()));
}

void frmMain::pickFolder(controller::Control box) {
    // The shell's folder dialog, from the top of its folder tree, with no options.
    BROWSEINFOW request{};
    request.hwndOwner = window_;
    request.lpszTitle = L"Select directory...";
    std::string picked;
    if (PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&request)) {
        std::wstring path(32768, L'\0');
        if (SHGetPathFromIDListEx(chosen, path.data(), DWORD(path.size()), GPFIDL_DEFAULT)) {
            path.resize(wcslen(path.c_str()));
            picked = platform::win32::Utf8(path);
        }
        CoTaskMemFree(chosen);
    }
    // The lists stay where they are; only the text box takes the pick, even an empty one.
    events_->FolderChosen(box, picked);
}

HWND frmMain::controlFor(controller::Control control) const {
    return Control(controller::ControlName(control));
}

std::string frmMain::Text(controller::Control control) const {
    HWND handle = controlFor(control);
    return handle ? TextOf(handle) : std::string();
}

void frmMain::SetText(controller::Control control, const std::string& text) {
    HWND handle = controlFor(control);
    // A text box raises its Change only when its text changes.
    if (handle && TextOf(handle) != text)
        SetTextOf(handle, text);
}

int frmMain::Value(controller::Control control) const {
    const int index = ValueIndex(control);
    return index >= 0 ? values_[index] : 0;
}

void frmMain::SetValue(controller::Control control, int value) {
    const int index = ValueIndex(control);
    if (index < 0 || value < 0 || value > 2 || values_[index] == value)
        return;
    values_[index] = value;
    static constexpr WPARAM kStates[] = {BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE};
    SendMessageW(controlFor(control), BM_SETCHECK, kStates[value], 0);
    if (!events_)
        return;
    // As a click would: the box's Click runs whenever its value changes.
    switch (control) {
    case controller::Control::chkFolderChange:
        events_->chkFolderChange_Click();
        break;
    case controller::Control::chkStartwithWindows:
        events_->chkStartwithWindows_Click();
        break;
    case controller::Control::Check1:
        events_->Check1_Click();
        break;
    default:
        break;
    }
}

void frmMain::SetEnabled(controller::Control control, bool enabled) {
    if (HWND handle = controlFor(control))
        EnableWindow(handle, enabled);
}

void frmMain::SetStatus(const std::string& text, const std::string& notCopied) {
    SendMessageW(status_, SB_SETTEXTW, 0, LPARAM(platform::win32::Wide(text).c_str()));
    notCopied_ = notCopied;
    std::wstring tip;
    for (const wchar_t c : platform::win32::Wide(notCopied)) {
        if (c == L'\n')
            tip += L'\r';
        tip += c;
    }
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = status_;
    tool.uId = 1;
    tool.lpszText = tip.data();
    SendMessageW(statusTip_, TTM_UPDATETIPTEXTW, 0, LPARAM(&tool));
    UpdateWindow(status_);
}

void frmMain::showClock() {
    wchar_t time[64] = {};
    wchar_t date[64] = {};
    GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, TIME_NOSECONDS, nullptr, nullptr, time, 64);
    GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, 64, nullptr);
    SendMessageW(status_, SB_SETTEXTW, 1, LPARAM(time));
    SendMessageW(status_, SB_SETTEXTW, 2, LPARAM(date));
}

void frmMain::SetVisible(bool visible) {
    ShowWindow(window_, visible ? SW_SHOW : SW_HIDE);
}

void frmMain::SetMinimized(bool minimized) {
    if (minimized)
        ShowWindow(window_, SW_SHOWMINIMIZED);
    else if (IsIconic(window_))
        ShowWindow(window_, SW_RESTORE);
}

void frmMain::BringToFront() {
    SetForegroundWindow(window_);
}

void frmMain::SetTimerInterval(int milliseconds) {
    timerInterval_ = milliseconds;
    // Setting the interval starts the count anew.
    KillTimer(window_, kTimer1);
    applyTimer();
}

void frmMain::SetTimerEnabled(bool enabled) {
    if (enabled == timerEnabled_)
        return;
    timerEnabled_ = enabled;
    applyTimer();
}

void frmMain::applyTimer() {
    if (TimerTicking())
        SetTimer(window_, kTimer1, UINT(timerInterval_), nullptr);
    else
        KillTimer(window_, kTimer1);
}

void frmMain::MsgBox(const std::string& text) {
    platform::MsgBox(text);
}

void frmMain::AddTrayIcon(const std::string& tip) {
    // The record in its first form, whose tip holds 64 characters with the closing NUL:
    // the tip padded with blanks to fill it.
    tray_ = NOTIFYICONDATAW{};
    tray_.cbSize = NOTIFYICONDATAW_V1_SIZE;
    tray_.hWnd = window_;
    tray_.uID = kTrayIconId;
    tray_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    tray_.uCallbackMessage = WM_MOUSEMOVE;
    tray_.hIcon = smallIcon_ ? smallIcon_ : LoadIconW(nullptr, IDI_APPLICATION);
    std::wstring text = platform::win32::Wide(tip);
    text.resize(std::size(tray_.szTip) - 1, L' ');
    lstrcpynW(tray_.szTip, text.c_str(), int(std::size(tray_.szTip)));
    trayAdded_ = Shell_NotifyIconW(NIM_ADD, &tray_) != FALSE;
}

void frmMain::RemoveTrayIcon() {
    Shell_NotifyIconW(NIM_DELETE, &tray_);
    trayAdded_ = false;
}

void frmMain::PopupTrayMenu() {
    // In the foreground first, or the menu would stay open when the user clicks elsewhere.
    SetForegroundWindow(window_);
    POINT at{};
    GetCursorPos(&at);
    TrackPopupMenu(menuSystray_, 0, at.x, at.y, 0, window_, nullptr);
    PostMessageW(window_, WM_NULL, 0, 0);
}

void frmMain::EndProgram() {
    ExitProcess(0);
}

} // namespace win32ui
