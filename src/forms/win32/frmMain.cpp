#include "forms/win32/frmMain.h"

#include "ProductInfo.h"
#include "forms/win32/NotCopiedList.h"
#include "forms/win32/SecondaryWindows.h"
#include "platform/win32/WideText.h"

#include <commctrl.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <windowsx.h>

#include <cstdlib>
#include <string_view>
#include <utility>

namespace win32ui {
namespace {

namespace ui = controller::windows;

constexpr wchar_t kClassName[] = L"PellmoraMain";
constexpr UINT_PTR kTimer1 = 1;
constexpr UINT_PTR kClockTimer = 2;
constexpr UINT_PTR kTrayRetryTimer = 3;
constexpr UINT kTrayRetryMilliseconds = 2000;
constexpr int kTrayQuickTries = 3;
constexpr DWORD kTrayQuickPauseMilliseconds = 50;
constexpr UINT kTrayIconId = 1;
// The window menu's item that opens the list of items not copied.
constexpr UINT kNotCopiedCommand = 0x0110;

// The one face other than the window font's: the minutes box's.
HFONT MinutesFont(int dpi) {
    const ui::Control* minutes = ui::Find(ui::MainWindow(), "txtMins");
    const std::wstring face =
        platform::win32::Wide(minutes && minutes->fontFace ? minutes->fontFace : "");
    return face.empty() ? WindowFont(dpi)
                        : NamedFont(face.c_str(), ui::kFontHundredthsOfPoint, dpi);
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

// Where the folder dialog opens: the folder in the box, or the user's home folder when the
// box names none. The top of the shell's tree is a long way from any folder a backup uses.
std::wstring PickerStart(const std::string& box) {
    const std::wstring typed = platform::win32::Wide(box);
    if (!typed.empty()) {
        // A drive that is not ready (an empty card reader) answers at once, without a box.
        const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        const DWORD attributes = GetFileAttributesW(typed.c_str());
        SetErrorMode(oldMode);
        std::wstring full(MAX_PATH, L'\0');
        const DWORD length =
            GetFullPathNameW(typed.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            length > 0 && length < full.size())
            return full.substr(0, length);
    }
    std::wstring home;
    PWSTR profile = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &profile)))
        home = profile;
    CoTaskMemFree(profile);
    return home;
}

int CALLBACK OpenFolderDialogAt(HWND dialog, UINT message, LPARAM, LPARAM start) {
    if (message == BFFM_INITIALIZED && start)
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, start);
    return 0;
}

} // namespace

const wchar_t* frmMain::ClassName() {
    return kClassName;
}

UINT frmMain::AnotherStartMessage() {
    static const UINT message = RegisterWindowMessageW(L"Pellmora.AnotherStart");
    return message;
}

frmMain::frmMain() : frmMain(ownChannel_) {}

frmMain::frmMain(platform::RunChannel& channel) : channel_(channel) {
    INITCOMMONCONTROLSEX common{sizeof common, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&common);
    // The procedure is replaced per window once it exists.
    Register(kClassName, DefWindowProcW, CS_DBLCLKS);
    // A fixed single border with a close box only: no sizing border, no minimise or
    // maximise box.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    const std::wstring caption = platform::win32::Wide(ui::MainCaption());
    window_ =
        CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, caption.c_str(), style, CW_USEDEFAULT,
                        CW_USEDEFAULT, 100, 100, nullptr, nullptr, Module(), nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, LONG_PTR(this));
    SetWindowLongPtrW(window_, GWLP_WNDPROC, LONG_PTR(&frmMain::Procedure));
    ownChannel_.SetOwner(window_);
    if (HMENU system = GetSystemMenu(window_, FALSE)) {
        AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(system, MF_STRING, kNotCopiedCommand, L"&Items not copied...");
    }
    dpi_ = DpiOf(window_);
    SetClientSize(window_, ui::MainWindow().width, ui::MainWindow().height, dpi_);

    bigIcon_ = ProgramIcon(SM_CXICON);
    smallIcon_ = ProgramIcon(SM_CXSMICON);
    SendMessageW(window_, WM_SETICON, ICON_BIG, LPARAM(bigIcon_));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, LPARAM(smallIcon_));

    font_ = WindowFont(dpi_);
    minutesFont_ = MinutesFont(dpi_);
    createControls();
    createTrayMenu();
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    showClock();
    SetTimer(window_, kClockTimer, 1000, nullptr);
    lastFocus_ = Control("cmdStart");
    SetFocus(lastFocus_);
}

frmMain::~frmMain() {
    if (taskbar_)
        taskbar_->Release();
    if (trayAdded_)
        notifyIcon_(NIM_DELETE, &tray_);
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
    if (failedIcon_)
        DestroyIcon(failedIcon_);
}

void frmMain::createControls() {
    // Made in the order of the description: the top first, and those that take the focus
    // in its order, which is the order Tab takes among a window's children.
    const ui::Window& description = ui::MainWindow();
    for (const ui::Control& control : description.controls) {
        const HFONT font = control.fontFace ? minutesFont_ : font_;
        controls_.push_back(
            {control.name, CreateControl(window_, description, control, dpi_, font)});
    }
    for (const char* drive : {"Drive1", "Drive2"}) {
        SendMessageW(Control(drive), CB_SETITEMHEIGHT, WPARAM(-1), Pixels(315, dpi_) - 6);
        SetWindowSubclass(Control(drive), &frmMain::DriveProcedure, 0, 0);
    }
    for (const char* folders : {"Dir1", "Dir2"})
        SetWindowSubclass(Control(folders), &frmMain::FolderListProcedure, 0, 0);
    // Start, which has the focus when the window opens, is the default button: Enter presses
    // it from the first moment, not only once Tab has shown the dialog manager a button.
    SendMessageW(Control("cmdStart"), BM_SETSTYLE, BS_DEFPUSHBUTTON, FALSE);
    status_ = Control("status");
    KeepTextReadable({Control("frameFolders"), status_});
    // The list of items not copied opens from the keyboard too: the status bar comes last
    // in the Tab order, shows when it has the focus, and opens the list on Enter or Space.
    SetWindowLongPtrW(status_, GWL_STYLE, GetWindowLongPtrW(status_, GWL_STYLE) | WS_TABSTOP);
    SetWindowSubclass(status_, &frmMain::StatusProcedure, 0, DWORD_PTR(this));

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

    drive1_ = std::make_unique<DriveList>(Control("Drive1"));
    drive2_ = std::make_unique<DriveList>(Control("Drive2"));
    dir1_ = std::make_unique<FolderList>(Control("Dir1"));
    dir2_ = std::make_unique<FolderList>(Control("Dir2"));
}

namespace {

// The answer to WM_GETDLGCODE of a subclassed control that acts on Enter itself: Enter would
// otherwise go to the window's default button.
LRESULT KeepingEnter(HWND control, WPARAM wParam, LPARAM lParam) {
    LRESULT code = DefSubclassProc(control, WM_GETDLGCODE, wParam, lParam);
    const auto* key = reinterpret_cast<const MSG*>(lParam);
    if (key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN)
        code |= DLGC_WANTMESSAGE;
    return code;
}

} // namespace

LRESULT CALLBACK frmMain::StatusProcedure(HWND status, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR /*id*/, DWORD_PTR self) {
    auto* window = reinterpret_cast<frmMain*>(self);
    // The focus mark round the text panel, over what the status bar drew.
    auto drawFocus = [status](HDC dc) {
        if (GetFocus() != status)
            return;
        RECT panel{};
        SendMessageW(status, SB_GETRECT, 0, LPARAM(&panel));
        InflateRect(&panel, -2, -2);
        DrawFocusRect(dc, &panel);
    };
    switch (message) {
    case WM_GETDLGCODE:
        return KeepingEnter(status, wParam, lParam);
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_SPACE) {
            window->ShowFailureList();
            return 0;
        }
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(status, nullptr, TRUE);
        break;
    case WM_PAINT: {
        if (wParam) {
            const LRESULT result = DefSubclassProc(status, message, wParam, lParam);
            drawFocus(HDC(wParam));
            return result;
        }
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(status, &paint);
        DefSubclassProc(status, message, WPARAM(dc), 0);
        drawFocus(dc);
        EndPaint(status, &paint);
        return 0;
    }
    case WM_PRINTCLIENT: {
        const LRESULT result = DefSubclassProc(status, message, wParam, lParam);
        drawFocus(HDC(wParam));
        return result;
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(status, &frmMain::StatusProcedure, 0);
        break;
    default:
        break;
    }
    return DefSubclassProc(status, message, wParam, lParam);
}

LRESULT CALLBACK frmMain::FolderListProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam,
                                              UINT_PTR /*id*/, DWORD_PTR /*self*/) {
    switch (message) {
    case WM_GETDLGCODE:
        return KeepingEnter(list, wParam, lParam);
    case WM_KEYDOWN:
        // Enter and Space open the selected folder, as a double click does.
        if (wParam == VK_RETURN || wParam == VK_SPACE) {
            SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_DBLCLK),
                         LPARAM(list));
            return 0;
        }
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(list, &frmMain::FolderListProcedure, 0);
        break;
    default:
        break;
    }
    return DefSubclassProc(list, message, wParam, lParam);
}

LRESULT CALLBACK frmMain::DriveProcedure(HWND drive, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR /*id*/, DWORD_PTR /*self*/) {
    switch (message) {
    case WM_MOUSEWHEEL:
        // Picking a drive rewrites and stores that side's folder, and the next backup goes
        // there. Windows sends the wheel to the window under the pointer, focused or not:
        // a scroll that passes over the list goes on to the window; the list the user is
        // working in, or has open, still takes it.
        if (GetFocus() != drive && !SendMessageW(drive, CB_GETDROPPEDSTATE, 0, 0))
            return SendMessageW(GetParent(drive), message, wParam, lParam);
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(drive, &frmMain::DriveProcedure, 0);
        break;
    default:
        break;
    }
    return DefSubclassProc(drive, message, wParam, lParam);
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
    const HFONT oldMinutesFont = std::exchange(minutesFont_, MinutesFont(dpi_));
    const ui::Window& description = ui::MainWindow();
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        const ui::Control& control = description.controls[i];
        const RECT r = ShownPlace(description, control, dpi_);
        SetWindowPos(controls_[i].handle, nullptr, r.left, r.top, r.right - r.left,
                     r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
        const HFONT font = control.fontFace ? minutesFont_ : font_;
        SendMessageW(controls_[i].handle, WM_SETFONT, WPARAM(font), TRUE);
    }
    for (const char* drive : {"Drive1", "Drive2"})
        SendMessageW(Control(drive), CB_SETITEMHEIGHT, WPARAM(-1), Pixels(315, dpi_) - 6);
    setStatusParts();
    SetClientSize(window_, description.width, description.height, dpi_);
    DeleteObject(oldFont);
    DeleteObject(oldMinutesFont);
}

void frmMain::createTrayMenu() {
    // Never shown as a menu bar; the tray pops it up.
    menuSystray_ = CreatePopupMenu();
    for (const ui::MenuItem& item : ui::TrayMenu()) {
        if (item.caption == std::string_view("-"))
            AppendMenuW(menuSystray_, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuW(menuSystray_, MF_STRING, UINT_PTR(item.id),
                        platform::win32::Wide(item.caption).c_str());
    }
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
            if (events_)
                events_->Clock_Timer();
        } else if (wParam == kTrayRetryTimer) {
            if (trayWanted_ && !trayAdded_) {
                trayAdded_ = placeTrayIcon();
                if (trayAdded_)
                    KillTimer(window_, kTrayRetryTimer);
            } else
                KillTimer(window_, kTrayRetryTimer);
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
    case WM_NOTIFY: {
        // A click on the status bar opens the list of what the last run did not copy.
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->hwndFrom == status_ && header->code == NM_CLICK) {
            ShowFailureList();
            return TRUE;
        }
        break;
    }
    case WM_SYSCOMMAND:
        // The window menu (Alt+Space) has it too.
        if ((wParam & 0xFFF0) == kNotCopiedCommand) {
            ShowFailureList();
            return 0;
        }
        break;
    case WM_CTLCOLORSTATIC:
        // Labels and check boxes on the window's own face, not on a text box's white.
        return StaticColours(HDC(wParam));
    case WM_SYSCOLORCHANGE:
        // Common controls keep their own copy of the system colours and learn of a change
        // only from their window.
        SendMessageW(status_, WM_SYSCOLORCHANGE, 0, 0);
        [[fallthrough]];
    case WM_THEMECHANGED:
        KeepTextReadable({Control("frameFolders"), status_});
        break;
    case WM_ACTIVATE:
        // As a dialog does: the focus goes back to the control that had it when the user
        // went to another window, and to the first control when the window first opens.
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (HWND focus = GetFocus(); focus && IsChild(window_, focus))
                lastFocus_ = focus;
        } else {
            restoreFocus();
        }
        return 0;
    case WM_SETFOCUS:
        restoreFocus();
        return 0;
    case DM_GETDEFID:
        return MAKELRESULT(int(ui::Id::cmdStart), DC_HASDEFID);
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
        KillTimer(window_, kTrayRetryTimer);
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
    if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        // A taskbar has come, first or again after Explorer restarted: it knows nothing
        // of the icon yet.
        if (trayWanted_)
            addTrayIcon();
        return 0;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void frmMain::onCommand(int id, int code) {
    if (!events_)
        return;
    using controller::Control;
    switch (ui::Id(id)) {
    case ui::Id::menuStart:
        events_->menuStart_Click();
        return;
    case ui::Id::menuStop:
        events_->menuStop_Click();
        return;
    case ui::Id::menuShow:
        events_->menuShow_Click();
        return;
    case ui::Id::menuHide:
        events_->menuHide_Click();
        return;
    case ui::Id::menuExit:
        events_->menuExit_Click();
        return;
    default:
        break;
    }
    if (code == BN_CLICKED) {
        switch (ui::Id(id)) {
        case ui::Id::cmdStart:
            events_->cmdStart_Click();
            break;
        case ui::Id::cmdHide:
            events_->cmdHide_Click();
            break;
        case ui::Id::Command3:
            events_->Command3_Click();
            break;
        case ui::Id::Command4:
            ShowAbout(window_);
            break;
        case ui::Id::Command5:
            ShowHelp();
            break;
        case ui::Id::Command1:
            pickFolder(Control::txtSource);
            break;
        case ui::Id::Command2:
            pickFolder(Control::txtDestination);
            break;
        case ui::Id::chkFolderChange:
            onCheckBoxClicked(Control::chkFolderChange);
            break;
        case ui::Id::chkStartwithWindows:
            onCheckBoxClicked(Control::chkStartwithWindows);
            break;
        case ui::Id::Check1:
            onCheckBoxClicked(Control::Check1);
            break;
        default:
            break;
        }
    } else if (code == EN_CHANGE && ui::Id(id) == ui::Id::txtMins) {
        events_->txtMins_Change();
    } else if (code == CBN_SELCHANGE && ui::Id(id) == ui::Id::Drive1) {
        followDrive(*drive1_, *dir1_, Control::txtSource);
    } else if (code == CBN_SELCHANGE && ui::Id(id) == ui::Id::Drive2) {
        followDrive(*drive2_, *dir2_, Control::txtDestination);
    } else if (code == LBN_DBLCLK && ui::Id(id) == ui::Id::Dir1) {
        const int row = int(SendMessageW(dir1_->handle(), LB_GETCURSEL, 0, 0));
        openFolder(*dir1_, Control::txtSource, dir1_->PathAt(row));
    } else if (code == LBN_DBLCLK && ui::Id(id) == ui::Id::Dir2) {
        const int row = int(SendMessageW(dir2_->handle(), LB_GETCURSEL, 0, 0));
        openFolder(*dir2_, Control::txtDestination, dir2_->PathAt(row));
    }
}

void frmMain::restoreFocus() {
    if (!lastFocus_ || !IsWindow(lastFocus_) || !IsWindowEnabled(lastFocus_) ||
        !IsWindowVisible(lastFocus_)) {
        // The first control in the focus order that can take it.
        lastFocus_ = nullptr;
        for (const NamedControl& control : controls_) {
            const LONG_PTR style = GetWindowLongPtrW(control.handle, GWL_STYLE);
            if ((style & WS_TABSTOP) && IsWindowEnabled(control.handle)) {
                lastFocus_ = control.handle;
                break;
            }
        }
    }
    if (lastFocus_)
        SetFocus(lastFocus_);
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
    // The shell's folder dialog with no options, opened at the folder in the box.
    const std::wstring start = PickerStart(Text(box));
    BROWSEINFOW request{};
    request.hwndOwner = window_;
    request.lpszTitle = L"Select directory...";
    request.lpfn = &OpenFolderDialogAt;
    request.lParam = start.empty() ? 0 : LPARAM(start.c_str());
    std::string picked;
    if (PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&request)) {
        std::wstring path(32768, L'\0');
        if (SHGetPathFromIDListEx(chosen, path.data(), DWORD(path.size()), GPFIDL_DEFAULT)) {
            path.resize(wcslen(path.c_str()));
            picked = platform::win32::Utf8(path);
        }
        CoTaskMemFree(chosen);
    }
    // The lists stay where they are; only the text box takes the pick.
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
    // While a message box (or the About box) is open over it, the window is disabled and
    // waits for it: the box comes forward, or it would stay hidden behind other windows.
    HWND popup = GetLastActivePopup(window_);
    SetForegroundWindow(popup && IsWindowVisible(popup) ? popup : window_);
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
    channel_.MsgBox(text);
}

frmMain::NotifyIconFunction frmMain::notifyIcon_ = &Shell_NotifyIconW;

void frmMain::AddTrayIcon(const std::string& tip) {
    // The tip as it is: blanks after it would only widen the tooltip.
    tray_ = NOTIFYICONDATAW{};
    tray_.cbSize = sizeof tray_;
    tray_.hWnd = window_;
    tray_.uID = kTrayIconId;
    tray_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    tray_.uCallbackMessage = WM_MOUSEMOVE;
    tray_.hIcon = smallIcon_ ? smallIcon_ : LoadIconW(nullptr, IDI_APPLICATION);
    lstrcpynW(tray_.szTip, platform::win32::Wide(tip).c_str(), int(std::size(tray_.szTip)));
    trayWanted_ = true;
    addTrayIcon();
}

bool frmMain::placeTrayIcon() {
    if (notifyIcon_(NIM_ADD, &tray_))
        return true;
    // A taskbar that announces itself while it still shows the icon refuses to add it
    // again: the icon is there, and takes the state it has now.
    if (notifyIcon_(NIM_MODIFY, &tray_))
        return true;
    // Neither: whatever the shell kept of it goes, and it is made anew.
    notifyIcon_(NIM_DELETE, &tray_);
    return notifyIcon_(NIM_ADD, &tray_) != FALSE;
}

void frmMain::addTrayIcon() {
    // A busy Explorer fails a call now and then: a few quick tries before the tray is
    // taken for missing.
    trayAdded_ = false;
    for (int tries = 0; tries < kTrayQuickTries && !trayAdded_; ++tries) {
        if (tries > 0)
            Sleep(kTrayQuickPauseMilliseconds);
        trayAdded_ = placeTrayIcon();
    }
    // At login the taskbar may not be there yet: it is tried again until it is, or the
    // icon would never come and a hidden window be lost.
    if (trayAdded_)
        KillTimer(window_, kTrayRetryTimer);
    else
        SetTimer(window_, kTrayRetryTimer, kTrayRetryMilliseconds, nullptr);
}

void frmMain::RemoveTrayIcon() {
    trayWanted_ = false;
    KillTimer(window_, kTrayRetryTimer);
    if (trayAdded_)
        notifyIcon_(NIM_DELETE, &tray_);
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

void frmMain::ShowFailureList() {
    if (notCopied_.empty())
        return;
    // A status set without a list of its own lists what its tip shows.
    std::vector<std::string> lines = failureLines_;
    if (lines.empty()) {
        std::size_t from = 0;
        for (std::size_t end; (end = notCopied_.find('\n', from)) != std::string::npos;
             from = end + 1)
            lines.push_back(notCopied_.substr(from, end - from));
        lines.push_back(notCopied_.substr(from));
    }
    ShowNotCopied(window_, std::move(lines), logPath_);
}

void frmMain::SetFailureList(std::vector<std::string> lines, const std::string& logPath) {
    failureLines_ = std::move(lines);
    logPath_ = logPath;
    RefillNotCopied(failureLines_, logPath_);
}

HWND frmMain::FailureListWindow() const {
    return NotCopiedWindow();
}

void frmMain::SetTrayState(bool failed, const std::string& tip) {
    trayFailed_ = failed;
    if (failed && !failedIcon_)
        failedIcon_ = FailedProgramIcon(SM_CXSMICON);
    const HICON normal = smallIcon_ ? smallIcon_ : LoadIconW(nullptr, IDI_APPLICATION);
    tray_.hIcon = failed ? (failedIcon_ ? failedIcon_ : LoadIconW(nullptr, IDI_WARNING)) : normal;
    std::wstring text = platform::win32::Wide(tip);
    text.resize(std::min(text.size(), std::size(tray_.szTip) - 1));
    lstrcpynW(tray_.szTip, text.c_str(), int(std::size(tray_.szTip)));
    NOTIFYICONDATAW change = tray_;
    change.uFlags = NIF_ICON | NIF_TIP;
    // Without an icon in the tray yet, the one added later carries the state.
    if (trayAdded_)
        notifyIcon_(NIM_MODIFY, &change);
}

bool frmMain::OnScreen() const {
    return IsWindowVisible(window_) && !IsIconic(window_);
}

void frmMain::Notify(const std::string& title, const std::string& text, bool failure) {
    notifications_.push_back(title + "\n" + text);
    // The icon stays the one added.
    NOTIFYICONDATAW balloon = tray_;
    balloon.cbSize = sizeof balloon;
    balloon.uFlags = NIF_INFO;
    lstrcpynW(balloon.szInfoTitle, platform::win32::Wide(title).c_str(),
              int(std::size(balloon.szInfoTitle)));
    lstrcpynW(balloon.szInfo, platform::win32::Wide(text).c_str(), int(std::size(balloon.szInfo)));
    balloon.dwInfoFlags = failure ? NIIF_WARNING : NIIF_INFO;
    if (trayAdded_)
        notifyIcon_(NIM_MODIFY, &balloon);
}

void frmMain::SetTaskbarProgress(int percent) {
    if (percent == taskbarPercent_)
        return;
    taskbarPercent_ = percent;
    if (!taskbar_ && percent != -2) {
        if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ITaskbarList3, reinterpret_cast<void**>(&taskbar_))))
            taskbar_ = nullptr;
        else if (FAILED(taskbar_->HrInit())) {
            taskbar_->Release();
            taskbar_ = nullptr;
        }
    }
    if (!taskbar_)
        return;
    if (percent == -2) {
        taskbar_->SetProgressState(window_, TBPF_NOPROGRESS);
    } else if (percent < 0) {
        taskbar_->SetProgressState(window_, TBPF_INDETERMINATE);
    } else {
        taskbar_->SetProgressState(window_, TBPF_NORMAL);
        taskbar_->SetProgressValue(window_, ULONGLONG(percent), 100);
    }
}

void frmMain::EndProgram() {
    ExitProcess(0);
}

} // namespace win32ui
