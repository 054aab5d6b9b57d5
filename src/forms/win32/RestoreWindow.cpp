/*
 * Runs the restore window: a search field, a list of backup runs, a virtual list of the files as
 * they were before the chosen run, and buttons that restore the selected row either beside the
 * source or in place. Data flows from FileSync::ListVersions into catalog_ in reload. showRuns
 * filters the runs by the search text into runsShown_, and showFiles filters the chosen run's rows
 * into rowsShown_. The views hold positions in these, so each step reruns the next. restore calls
 * FileSync::RestoreVersions on worker_ and posts kRestoreDone; finish, on the window thread, joins
 * the worker, reloads and reports through channel_.
 */
#include "forms/win32/RestoreWindow.h"

#include "ProductInfo.h"
#include "controller/VersionTexts.h"
#include "forms/win32/Layout.h"
#include "platform/AmountText.h"
#include "platform/FileSystem.h"
#include "platform/win32/WideText.h"

#include <commctrl.h>

#include <algorithm>

namespace win32ui {
namespace {

constexpr wchar_t kClass[] = L"PellmoraRestore";

// The noun is singular only for exactly one: "1 file", but "0 files" and "2 files".
std::wstring Files(std::size_t n) {
    return platform::win32::Wide(platform::CountText(n) + (n == 1 ? " file" : " files"));
}

std::wstring Title() {
    return platform::win32::Wide(product::kName) + L" - Restore";
}

} // namespace

// Clearing GWLP_USERDATA first makes Procedure pass the messages DestroyWindow sends to
// DefWindowProcW instead of into this object mid-destruction.
RestoreWindow::~RestoreWindow() {
    // The restore writes files the user asked for: it is let finish, not cut off.
    if (worker_.joinable())
        worker_.join();
    if (window_) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    if (font_)
        DeleteObject(font_);
}

// While a restore runs, the worker reads source_ and destination_, so the new folders and a reload
// are taken only when no worker is running; otherwise the window is just brought forward.
void RestoreWindow::Show(HWND owner, const std::string& source, const std::string& destination) {
    if (!window_)
        create(owner);
    if (!worker_.joinable()) {
        source_ = source;
        destination_ = destination;
        reload();
    }
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    // Focus starts on the runs list at each Show, and lastFocus_ agrees, so the next WM_ACTIVATE
    // keeps it there.
    lastFocus_ = Control(kRuns);
    SetFocus(lastFocus_);
}

void RestoreWindow::create(HWND owner) {
    // The list view and standard control classes must be registered before CreateWindowExW below
    // can make them.
    INITCOMMONCONTROLSEX common{sizeof common, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&common);
    Register(kClass, &RestoreWindow::Procedure);
    dpi_ = DpiOf(owner);
    window_ =
        CreateWindowExW(WS_EX_CONTROLPARENT, kClass, Title().c_str(), WS_OVERLAPPEDWINDOW,
                        CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, owner, nullptr, Module(), nullptr);
    // Until this is set, Procedure sends the messages of CreateWindowExW to DefWindowProcW
    // (window_ does not match yet), so layout never runs before the controls exist.
    SetWindowLongPtrW(window_, GWLP_USERDATA, LONG_PTR(this));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, LPARAM(ProgramIcon(SM_CXSMICON)));
    SendMessageW(window_, WM_SETICON, ICON_BIG, LPARAM(ProgramIcon(SM_CXICON)));
    // font_ outlives a destroyed window: a re-created window reuses it, and only the destructor
    // frees it.
    if (!font_)
        font_ = WindowFont(dpi_);
    // In the focus order: search, runs, files, the buttons.
    auto add = [&](const wchar_t* className, const wchar_t* caption, DWORD style, int id,
                   DWORD extended = 0) {
        HWND control =
            CreateWindowExW(extended, className, caption, WS_CHILD | WS_VISIBLE | style, 0, 0, 10,
                            10, window_, reinterpret_cast<HMENU>(INT_PTR(id)), Module(), nullptr);
        SendMessageW(control, WM_SETFONT, WPARAM(font_), FALSE);
        return control;
    };
    add(WC_STATICW, L"&Search:", SS_LEFT, kSearchLabel);
    add(WC_EDITW, L"", WS_TABSTOP | ES_AUTOHSCROLL, kSearch, WS_EX_CLIENTEDGE);
    add(WC_STATICW, L"Backup &times:", SS_LEFT, kRunsLabel);
    // LBS_NOINTEGRALHEIGHT lets the list take exactly the height layout gives it.
    add(WC_LISTBOXW, L"", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, kRuns,
        WS_EX_CLIENTEDGE);
    add(WC_STATICW, L"&Files as they were before that time:", SS_LEFT, kFilesLabel);
    // With LVS_OWNERDATA the view keeps only a count and asks for each cell through
    // LVN_GETDISPINFOW, which handle answers from rowsShown_.
    HWND files = add(WC_LISTVIEWW, L"",
                     WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                     kFiles, WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(files, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    const wchar_t* headings[] = {L"File", L"Size", L"Modified"};
    // Starting widths in twips; layout then recomputes the first, so File takes the remaining
    // width.
    const int widths[] = {5400, 1500, 2400};
    for (int column = 0; column < 3; ++column) {
        LVCOLUMNW heading{};
        heading.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        heading.fmt = column == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
        heading.cx = Pixels(widths[column], dpi_);
        heading.pszText = const_cast<wchar_t*>(headings[column]);
        ListView_InsertColumn(files, column, &heading);
    }
    // The status line: SS_NOPREFIX shows an & in a path literally, and SS_ENDELLIPSIS cuts a long
    // message with an ellipsis.
    add(WC_STATICW, L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, kStatus);
    // The default button, matching the DM_GETDEFID answer, so Enter restores beside.
    add(WC_BUTTONW, L"Restore &Beside", WS_TABSTOP | BS_DEFPUSHBUTTON, kBeside);
    add(WC_BUTTONW, L"Restore in &Place...", WS_TABSTOP | BS_PUSHBUTTON, kInPlace);
    add(WC_BUTTONW, L"&Close", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);
    // 12600 x 7200 twips are 840 x 480 pixels at 96 DPI.
    SetClientSize(window_, 12600, 7200, dpi_);
    CentreOver(window_, owner);
    layout();
    // A confirm set before the window is made is kept; only an empty one gets this Yes/No box,
    // where MB_DEFBUTTON2 makes No the default.
    if (!confirm)
        confirm = [this](const std::string& text) {
            return MessageBoxW(window_, platform::win32::Wide(text).c_str(), Title().c_str(),
                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
        };
}

void RestoreWindow::layout() {
    RECT client{};
    GetClientRect(window_, &client);
    const auto px = [&](int twips) { return Pixels(twips, dpi_); };
    const int margin = px(120), gap = px(90), line = px(255), field = px(330), button = px(375);
    const int width = client.right - margin * 2;
    const auto place = [&](int id, int left, int top, int w, int h) {
        // Sizes of at least 1 keep a very small window from giving a control a zero or negative
        // size; FALSE skips the per-control repaint, and the InvalidateRect at the end repaints
        // everything at once.
        MoveWindow(Control(id), left, top, std::max(w, 1), std::max(h, 1), FALSE);
    };
    const int labelWidth = px(900);
    // The label is centred on the field's height: (22 - 17) / 2 = 2 pixels down at 96 DPI.
    place(kSearchLabel, margin, margin + (field - line) / 2, labelWidth, line);
    place(kSearch, margin + labelWidth, margin, width - labelWidth, field);
    const int listsTop = margin + field + gap;
    const int buttonsTop = client.bottom - margin - button;
    // Example at the first 840 x 480 pixels: listsTop is 8 + 22 + 6 = 36, buttonsTop 480 - 8 - 25
    // = 447, and each list is 447 - 6 - 36 - 17 = 388 tall below its label.
    const int listHeight = buttonsTop - gap - listsTop - line;
    // 3300 twips, but never more than a third of the width; at the first size min(220, 274) gives
    // 220 pixels.
    const int runsWidth = std::min(px(3300), width / 3);
    place(kRunsLabel, margin, listsTop, runsWidth, line);
    place(kRuns, margin, listsTop + line, runsWidth, listHeight);
    const int filesLeft = margin + runsWidth + gap;
    place(kFilesLabel, filesLeft, listsTop, width - runsWidth - gap, line);
    place(kFiles, filesLeft, listsTop + line, width - runsWidth - gap, listHeight);
    // The file column takes what the size and time columns leave, so there is no sideways
    // scrolling to see a path's end.
    HWND files = Control(kFiles);
    const int others = ListView_GetColumnWidth(files, 1) + ListView_GetColumnWidth(files, 2) +
                       GetSystemMetrics(SM_CXVSCROLL) + GetSystemMetrics(SM_CXEDGE) * 4;
    // File never drops below 1500 twips (100 pixels at 96 DPI), even if the columns then scroll
    // sideways.
    ListView_SetColumnWidth(files, 0, std::max(px(1500), width - runsWidth - gap - others));
    const int closeWidth = px(1100), besideWidth = px(1700), inPlaceWidth = px(1900);
    // Buttons are placed from the right edge inwards: Close, Restore in Place, Restore Beside;
    // `right` ends a gap left of the last button, and the status line fills from the margin up to
    // it.
    int right = client.right - margin;
    place(IDCANCEL, right - closeWidth, buttonsTop, closeWidth, button);
    right -= closeWidth + gap;
    place(kInPlace, right - inPlaceWidth, buttonsTop, inPlaceWidth, button);
    right -= inPlaceWidth + gap;
    place(kBeside, right - besideWidth, buttonsTop, besideWidth, button);
    right -= besideWidth + gap;
    place(kStatus, margin, buttonsTop + (button - line) / 2, right - margin, line);
    InvalidateRect(window_, nullptr, TRUE);
}

void RestoreWindow::setStatus(const std::string& text) {
    SetWindowTextW(Control(kStatus), platform::win32::Wide(text).c_str());
}

void RestoreWindow::reload() {
    // The chosen run is remembered by its folder, not its position, since positions in the old
    // catalog mean nothing in the new one; showRuns selects it again if it is still shown.
    const std::size_t shown = currentRun();
    const std::string chosen =
        shown < catalog_.Runs().size() ? catalog_.Runs()[shown].runFolder : std::string();
    std::vector<FileSync::KeptVersion> versions;
    const std::error_code error = FileSync::ListVersions(destination_, versions);
    // catalog_ is rebuilt on error too, and the status line then tells which of the three cases
    // holds.
    catalog_ = controller::RestoreCatalog(versions);
    if (error)
        setStatus("The kept versions cannot be read: " + error.message());
    else if (catalog_.Runs().empty())
        setStatus("No earlier versions are kept in " + destination_ + " yet.");
    else
        setStatus(platform::CountText(catalog_.Versions()) + " versions kept by " +
                  platform::CountText(catalog_.Runs().size()) + " backups.");
    showRuns(chosen);
}

// Maps the list box selection through runsShown_ to a position in catalog_.Runs(); Runs().size()
// stands for no run (no window, no selection or out of range), and the callers test for it.
std::size_t RestoreWindow::currentRun() const {
    if (!window_)
        return catalog_.Runs().size();
    const LRESULT at = SendMessageW(Control(kRuns), LB_GETCURSEL, 0, 0);
    return at >= 0 && std::size_t(at) < runsShown_.size() ? runsShown_[std::size_t(at)]
                                                          : catalog_.Runs().size();
}

void RestoreWindow::showRuns(const std::string& chosen) {
    HWND runs = Control(kRuns);
    // runsShown_ holds positions in catalog_.Runs() in list box order.
    runsShown_ = catalog_.RunsMatching(TextOf(Control(kSearch)));
    // Redraw stays off while the list is emptied and refilled, so it is not drawn row by row; it
    // is turned back on and invalidated afterwards.
    SendMessageW(runs, WM_SETREDRAW, FALSE, 0);
    SendMessageW(runs, LB_RESETCONTENT, 0, 0);
    // The previous run stays selected when it is still shown; otherwise the first row is. For
    // example, a search that hides the chosen run moves the choice to the first match.
    int keep = 0;
    for (std::size_t i = 0; i < runsShown_.size(); ++i) {
        const auto& run = catalog_.Runs()[runsShown_[i]];
        if (run.runFolder == chosen)
            keep = int(i);
        const std::wstring text = platform::win32::Wide(controller::VersionTimeText(run.keptAt)) +
                                  L"   " + Files(run.files);
        SendMessageW(runs, LB_ADDSTRING, 0, LPARAM(text.c_str()));
    }
    if (!runsShown_.empty())
        SendMessageW(runs, LB_SETCURSEL, WPARAM(keep), 0);
    SendMessageW(runs, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(runs, nullptr, TRUE);
    showFiles();
}

void RestoreWindow::showFiles() {
    const std::size_t run = currentRun();
    // rowsShown_ holds positions in catalog_.Rows(run); with no run it stays empty and the file
    // list shows nothing.
    rowsShown_.clear();
    if (run < catalog_.Runs().size())
        rowsShown_ = catalog_.RowsMatching(run, TextOf(Control(kSearch)));
    HWND files = Control(kFiles);
    ListView_SetItemCountEx(files, int(rowsShown_.size()), 0);
    if (!rowsShown_.empty()) {
        // The first row is selected, so a restore button has a row to act on straight away.
        ListView_SetItemState(files, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_EnsureVisible(files, 0, FALSE);
    }
    InvalidateRect(files, nullptr, TRUE);
    enableButtons();
}

void RestoreWindow::enableButtons() {
    // Restoring needs a shown row and no restore already running.
    const bool can = !rowsShown_.empty() && !worker_.joinable();
    EnableWindow(Control(kBeside), can);
    EnableWindow(Control(kInPlace), can);
}

// The result points into catalog_ and is valid only until the next reload replaces it; it is null
// without a run or a selected row in range.
const controller::RestoreCatalog::Row* RestoreWindow::currentRow() const {
    const std::size_t run = currentRun();
    const int at = ListView_GetNextItem(Control(kFiles), -1, LVNI_SELECTED);
    if (run >= catalog_.Runs().size() || at < 0 || std::size_t(at) >= rowsShown_.size())
        return nullptr;
    return &catalog_.Rows(run)[rowsShown_[std::size_t(at)]];
}

void RestoreWindow::restore(FileSync::RestorePlace place) {
    const std::size_t run = currentRun();
    const controller::RestoreCatalog::Row* row = currentRow();
    if (worker_.joinable() || !row)
        return;
    // The row's path and the chosen run's time, which the confirmation reads back as
    // request.before.
    const FileSync::RestoreRequest request{row->path, catalog_.Runs()[run].keptAt, place, {}};
    // Nothing in the source is replaced but on the user's word, given for what it names.
    if (place == FileSync::RestorePlace::InPlace &&
        !confirm(controller::ConfirmInPlaceText(source_, row->path, row->folder, request.before)))
        return;
    // Tells finish how to word the report.
    place_ = place;
    setStatus("Restoring...");
    // A button about to be greyed must not keep the focus, or the window would have none.
    if (HWND focus = GetFocus(); focus == Control(kBeside) || focus == Control(kInPlace))
        SetFocus(Control(kFiles));
    EnableWindow(Control(kBeside), FALSE);
    EnableWindow(Control(kInPlace), FALSE);
    // The thread posts to a copy of the handle and never reads window_, which WM_NCDESTROY may
    // clear meanwhile. report_ is written only by the worker and read in finish after the join.
    HWND window = window_;
    worker_ = std::thread([this, window, request] {
        report_ = FileSync::RestoreVersions(source_, destination_, request);
        // Posted, not sent, so the worker does not wait on the window thread; finish runs there
        // when the message arrives.
        PostMessageW(window, kRestoreDone, 0, 0);
    });
}

void RestoreWindow::finish() {
    // After the join worker_ is not joinable, which lets Show reload and the buttons enable again.
    worker_.join();
    const std::string told = controller::RestoredText(report_, place_);
    // Restoring in place kept the replaced files as versions: they are listed now too.
    reload();
    // The status line takes the report's first line; the message box shows all of it.
    setStatus(told.substr(0, told.find('\n')));
    channel_.MsgBox(told);
}

LRESULT CALLBACK RestoreWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages before GWLP_USERDATA is set, after the destructor clears it, or for a window other
    // than window_ go to DefWindowProcW.
    auto* self = reinterpret_cast<RestoreWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self || self->window_ != window)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT RestoreWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case DM_GETDEFID:
        // Enter means Restore Beside.
        return MAKELRESULT(kBeside, DC_HASDEFID);
    case WM_SIZE:
        layout();
        return 0;
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        // 600 x 300 pixels at 96 DPI, for the whole window frame included, as no frame adjustment
        // is applied.
        limits->ptMinTrackSize = {Pixels(9000, dpi_), Pixels(4500, dpi_)};
        return 0;
    }
    case WM_CTLCOLORSTATIC:
        // Labels and the status line take the system face and text colours.
        return StaticColours(HDC(wParam));
    case WM_NEXTDLGCTL:
        // The dialog navigation moves the focus with this, as in a dialog box: an access key
        // of a label to the label and on to the control after it.
        if (LOWORD(lParam))
            SetFocus(HWND(wParam));
        else
            SetFocus(GetNextDlgTabItem(window_, GetFocus(), wParam != 0));
        return 0;
    case WM_ACTIVATE:
        // As a dialog does: the focus goes back to where it was when the user went elsewhere.
        if (LOWORD(wParam) == WA_INACTIVE) {
            // Only a control of this window is remembered.
            if (HWND focus = GetFocus(); focus && IsChild(window_, focus))
                lastFocus_ = focus;
        } else {
            // Falls back to the runs list when nothing was remembered.
            SetFocus(lastFocus_ ? lastFocus_ : Control(kRuns));
        }
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kSearch:
            if (HIWORD(wParam) == EN_CHANGE) {
                // Each edit refilters both lists, keeping the chosen run by its folder, as reload
                // does.
                const std::size_t run = currentRun();
                showRuns(run < catalog_.Runs().size() ? catalog_.Runs()[run].runFolder
                                                      : std::string());
            }
            return 0;
        case kRuns:
            if (HIWORD(wParam) == LBN_SELCHANGE)
                showFiles();
            return 0;
        case kBeside:
            restore(FileSync::RestorePlace::Beside);
            return 0;
        case kInPlace:
            restore(FileSync::RestorePlace::InPlace);
            return 0;
        case IDCANCEL:
            // Close and Esc only hide the window; it and its catalog stay for the next Show, and a
            // running restore still reaches finish.
            ShowWindow(window_, SW_HIDE);
            return 0;
        default:
            break;
        }
        break;
    case WM_CLOSE:
        // The title bar's close box hides it too, instead of destroying it.
        ShowWindow(window_, SW_HIDE);
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == UINT_PTR(kFiles) && header->code == LVN_GETDISPINFOW) {
            auto* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
            const std::size_t run = currentRun();
            const int at = info->item.iItem;
            // Requests without LVIF_TEXT, or for rows outside rowsShown_, are answered with
            // nothing.
            if (!(info->item.mask & LVIF_TEXT) || run >= catalog_.Runs().size() || at < 0 ||
                std::size_t(at) >= rowsShown_.size())
                return 0;
            const auto& row = catalog_.Rows(run)[rowsShown_[std::size_t(at)]];
            switch (info->item.iSubItem) {
            case 0:
                // An empty path is the whole source folder; a folder gets a trailing separator and
                // a file count and no time, a file its size and modified time.
                cell_ = row.path.empty()
                            ? L"Everything in " +
                                  platform::win32::WideName(controller::FolderName(source_))
                            : platform::win32::WideName(row.folder ? row.path + platform::kSeparator
                                                                   : row.path);
                break;
            case 1:
                cell_ = row.folder ? Files(row.files)
                                   : platform::win32::Wide(platform::ByteText(row.size));
                break;
            default:
                cell_ = row.folder
                            ? std::wstring()
                            : platform::win32::Wide(controller::VersionTimeText(row.modified));
                break;
            }
            // lstrcpynW copies into the view's buffer, truncated to cchTextMax and ended with a
            // null.
            lstrcpynW(info->item.pszText, cell_.c_str(), info->item.cchTextMax);
            return 0;
        }
        break;
    }
    case kRestoreDone:
        // Sent by the worker when RestoreVersions has returned; runs here, on the window thread.
        finish();
        return 0;
    case WM_NCDESTROY:
        // Gone with its owner: a later Show makes it anew.
        window_ = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

} // namespace win32ui
