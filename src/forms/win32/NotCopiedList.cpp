/*
 * Shows one resizable window listing the items a run left uncopied, with all its state in the
 * file-scope record `open`, so at most one such window exists at a time. ShowNotCopied creates the
 * window and its controls once; Fill, also reached through RefillNotCopied, converts the lines to
 * UTF-16, sizes the list's single column and gives the list view only a row count. Procedure then
 * supplies each row's text on demand from open.lines, moves the controls on WM_SIZE through Place,
 * and on WM_DESTROY frees the font and resets `open`, so the next ShowNotCopied builds the window
 * anew. Copy goes through CopyToClipboard, and Open Log through the replaceable opener.
 */
#include "forms/win32/NotCopiedList.h"

#include "ProductInfo.h"
#include "forms/win32/Layout.h"
#include "platform/win32/WideText.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>

namespace win32ui {
namespace {

constexpr wchar_t kClass[] = L"PellmoraNotCopied";
// Control ids, matched in WM_NOTIFY (kList) and WM_COMMAND (kCopy, kOpenLog); they stay clear of
// IDOK and IDCANCEL, which the OK button and Esc use.
constexpr int kList = 10;
constexpr int kCopy = 11;
constexpr int kOpenLog = 12;

// The window's client area at first, and the least it may be made, in twips.
constexpr int kWidth = 8400, kHeight = 4320;
// Least client size, enforced in WM_GETMINMAXINFO; at 96 DPI, 4500 x 2400 twips are 300 x 160
// pixels.
constexpr int kLeastWidth = 4500, kLeastHeight = 2400;
// At 96 DPI a button is 85 x 25 pixels, the margin 8 and the gap 6.
constexpr int kMargin = 120, kGap = 90, kButtonWidth = 1275, kButtonHeight = 375;

void OpenWithShell(HWND owner, const std::wstring& path) {
    ShellExecuteW(owner, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Everything about the one open window; a default-constructed Open means no window, and WM_DESTROY
// assigns one to return to that state.
struct Open {
    HWND window = nullptr;
    HWND list = nullptr;
    HWND copy = nullptr;
    HWND openLog = nullptr;
    HWND ok = nullptr;
    HFONT font = nullptr;
    // The DPI all sizes are converted at, taken from the owner when the window is made.
    int dpi = 96;
    // The backing store of the virtual list: LVN_GETDISPINFOW copies rows from here, so it must
    // hold at least as many lines as the item count given to the view.
    std::vector<std::wstring> lines;
    std::wstring logPath;
};
Open open;
// Only SetLogOpener changes this, and it puts OpenWithShell back for null, so Open Log always has
// a function to call.
OpenFileFunction opener = &OpenWithShell;

// Lists the lines, one column as wide as the widest, so that the view scrolls sideways
// only when some line is wider than the window.
void Fill(std::vector<std::string> lines, const std::string& logPath) {
    // Replaced wholesale, so a refill shows only the new lines.
    open.lines.clear();
    open.lines.reserve(lines.size());
    for (const std::string& line : lines)
        open.lines.push_back(platform::win32::Wide(line));
    open.logPath = platform::win32::Wide(logPath);
    int widest = 0;
    // Measured with the window's font selected, since the list draws with it; without a device
    // context widest stays 0 and the column gets the padding alone.
    if (HDC dc = GetDC(open.list)) {
        const HGDIOBJ old = SelectObject(dc, open.font);
        for (const std::wstring& line : open.lines) {
            SIZE size{};
            if (GetTextExtentPoint32W(dc, line.c_str(), int(line.size()), &size))
                widest = std::max(widest, int(size.cx));
        }
        SelectObject(dc, old);
        ReleaseDC(open.list, dc);
    }
    // 240 twips of padding (16 pixels at 96 DPI) beyond the widest measured text, leaving room for
    // the cell's inner margins.
    SendMessageW(open.list, LVM_SETCOLUMNWIDTH, 0, widest + Pixels(240, open.dpi));
    // With LVS_OWNERDATA the view keeps only this count and asks for the text of each row it
    // draws.
    SendMessageW(open.list, LVM_SETITEMCOUNT, open.lines.size(), 0);
    // Repaints rows already drawn, whose text can change even when the count stays the same.
    InvalidateRect(open.list, nullptr, TRUE);
    // Open Log is enabled only when the path names an existing file, not a folder; an empty path
    // skips the lookup.
    const DWORD found =
        open.logPath.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(open.logPath.c_str());
    EnableWindow(open.openLog,
                 found != INVALID_FILE_ATTRIBUTES && !(found & FILE_ATTRIBUTE_DIRECTORY));
}

// The list takes the room the buttons leave, and the buttons stay at the bottom right.
void Place(int width, int height) {
    const int margin = Pixels(kMargin, open.dpi), gap = Pixels(kGap, open.dpi);
    const int buttonWidth = Pixels(kButtonWidth, open.dpi);
    const int buttonHeight = Pixels(kButtonHeight, open.dpi);
    // Example at 96 DPI with the first 560 x 288 client: buttonTop is 288 - 8 - 25 = 255, and the
    // list is 544 wide and 255 - 6 - 8 = 241 tall. The clamps keep the sizes from going negative
    // on a tiny client.
    const int buttonTop = height - margin - buttonHeight;
    MoveWindow(open.list, margin, margin, std::max(0, width - 2 * margin),
               std::max(0, buttonTop - gap - margin), TRUE);
    int left = width - margin - buttonWidth;
    // Right to left: OK at the right margin, then Open Log, then Copy, each one button width plus
    // a gap further left.
    for (HWND button : {open.ok, open.openLog, open.copy}) {
        MoveWindow(button, left, buttonTop, buttonWidth, buttonHeight, TRUE);
        left -= buttonWidth + gap;
    }
}

// Joins with CRLF, the line break of clipboard text, with none after the last line; no lines give
// an empty string.
std::wstring AllLines() {
    std::wstring text;
    for (const std::wstring& line : open.lines) {
        if (!text.empty())
            text += L"\r\n";
        text += line;
    }
    return text;
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Tells the dialog navigation that Enter means OK.
    case DM_GETDEFID:
        return MAKELRESULT(IDOK, DC_HASDEFID);
    case WM_COMMAND:
        // OK and Esc destroy the window, and the WM_DESTROY that follows resets `open`.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            DestroyWindow(window);
            return 0;
        }
        if (LOWORD(wParam) == kCopy) {
            CopyToClipboard(window, AllLines());
            return 0;
        }
        if (LOWORD(wParam) == kOpenLog) {
            opener(window, open.logPath);
            return 0;
        }
        break;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Rows out of range, requests without LVIF_TEXT and zero-size buffers are left untouched;
        // lstrcpynW truncates to the buffer and always ends it with a null.
        if (header->idFrom == kList && header->code == LVN_GETDISPINFOW) {
            LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(lParam)->item;
            if ((item.mask & LVIF_TEXT) && item.iItem >= 0 &&
                std::size_t(item.iItem) < open.lines.size() && item.cchTextMax > 0)
                lstrcpynW(item.pszText, open.lines[std::size_t(item.iItem)].c_str(),
                          item.cchTextMax);
            return 0;
        }
        break;
    }
    case WM_SIZE:
        // Skips the WM_SIZE that arrives while CreateWindowExW is still running, before
        // open.window is assigned and the controls exist.
        if (window == open.window)
            Place(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_GETMINMAXINFO: {
        // ptMinTrackSize limits the outer window, so the least client size is grown by the frame
        // of this window's own styles.
        RECT least = {0, 0, Pixels(kLeastWidth, open.dpi), Pixels(kLeastHeight, open.dpi)};
        AdjustWindowRectEx(&least, DWORD(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                           DWORD(GetWindowLongPtrW(window, GWL_EXSTYLE)));
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize = {least.right - least.left, least.bottom - least.top};
        return 0;
    }
    case WM_DESTROY:
        // Clearing `open` makes NotCopiedWindow return null and lets ShowNotCopied build a fresh
        // window.
        if (window == open.window) {
            DeleteObject(open.font);
            open = Open{};
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

bool CopyToClipboard(HWND owner, const std::wstring& text) {
    if (!OpenClipboard(owner))
        return false;
    EmptyClipboard();
    // The text's terminating null is copied too: n characters take (n + 1) * 2 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool done = false;
    if (memory) {
        if (void* at = GlobalLock(memory)) {
            std::memcpy(at, text.c_str(), bytes);
            GlobalUnlock(memory);
            done = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        }
        // Once SetClipboardData succeeds the clipboard owns the memory, so it is freed here only
        // on failure.
        if (!done)
            GlobalFree(memory);
    }
    CloseClipboard();
    return done;
}

HWND NotCopiedWindow() {
    return open.window;
}

void SetLogOpener(OpenFileFunction function) {
    opener = function ? function : &OpenWithShell;
}

// Only an open window is refilled; otherwise the lines are dropped.
void RefillNotCopied(std::vector<std::string> lines, const std::string& logPath) {
    if (open.window)
        Fill(std::move(lines), logPath);
}

HWND ShowNotCopied(HWND owner, std::vector<std::string> lines, const std::string& logPath) {
    if (!open.window) {
        Register(kClass, Procedure);
        open.dpi = DpiOf(owner);
        const std::wstring title = platform::win32::Wide(product::kName) + L" - Items not copied";
        // Made at a placeholder 100 x 100. SetClientSize below resizes it, and the WM_SIZE this
        // sends places the controls. WS_EX_CONTROLPARENT lets the dialog navigation Tab through
        // the children.
        open.window =
            CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kClass, title.c_str(),
                            WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, CW_USEDEFAULT,
                            CW_USEDEFAULT, 100, 100, owner, nullptr, Module(), nullptr);
        // Created before the controls, which take it, and before Fill, which measures with it.
        open.font = WindowFont(open.dpi);
        // Each control starts zero-sized; Place gives it its bounds.
        auto add = [&](const wchar_t* className, const wchar_t* caption, DWORD style, int id) {
            HWND control = CreateWindowExW(0, className, caption, WS_CHILD | WS_VISIBLE | style, 0,
                                           0, 0, 0, open.window,
                                           reinterpret_cast<HMENU>(INT_PTR(id)), Module(), nullptr);
            SendMessageW(control, WM_SETFONT, WPARAM(open.font), FALSE);
            return control;
        };
        // Scroll bars come with the view, and only where the list needs them.
        open.list = add(WC_LISTVIEWW, L"",
                        WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_NOCOLUMNHEADER |
                            LVS_SHOWSELALWAYS,
                        kList);
        SendMessageW(open.list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT,
                     LVS_EX_FULLROWSELECT);
        // The column starts as wide as the first client area; Fill then sets it to the widest
        // line.
        LVCOLUMNW column{};
        column.mask = LVCF_WIDTH;
        column.cx = Pixels(kWidth, open.dpi);
        SendMessageW(open.list, LVM_INSERTCOLUMNW, 0, LPARAM(&column));
        open.copy = add(WC_BUTTONW, L"&Copy", WS_TABSTOP | BS_PUSHBUTTON, kCopy);
        open.openLog = add(WC_BUTTONW, L"Open &Log", WS_TABSTOP | BS_PUSHBUTTON, kOpenLog);
        // BS_DEFPUSHBUTTON matches the DM_GETDEFID answer, so OK is drawn as the default.
        open.ok = add(WC_BUTTONW, L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
        SetClientSize(open.window, kWidth, kHeight, open.dpi);
        CentreOver(open.window, owner);
    }
    // Runs on every call, so the window always shows the lines last given, even when it was
    // already open.
    Fill(std::move(lines), logPath);
    ShowWindow(open.window, SW_SHOW);
    SetForegroundWindow(open.window);
    SetFocus(open.list);
    return open.window;
}

} // namespace win32ui
