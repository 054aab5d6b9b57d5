// win_probe.exe: what the Windows end-to-end check reads of the running program's main
// window from outside, as a user's eyes would: the text of its status bar's first panel,
// and where a control is on the screen, to point the mouse at it.
//   win_probe status               the status text
//   win_probe where CAPTION        "x y": the screen middle of the control with that caption
//   win_probe where @CLASS:N       the same for the N-th control of that class (from 0)
//   win_probe boxbutton CAPTION    the same for a button of the program's message box
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr wchar_t kCaption[] = L"Pellmora, Folder Back-up Utility by ";

HWND MainWindow() {
    HWND found = nullptr;
    EnumWindows(
        [](HWND window, LPARAM result) -> BOOL {
            wchar_t title[256] = {};
            GetWindowTextW(window, title, 256);
            if (std::wcsncmp(title, kCaption, std::wcslen(kCaption)) != 0)
                return TRUE;
            *reinterpret_cast<HWND*>(result) = window;
            return FALSE;
        },
        LPARAM(&found));
    return found;
}

// The message box the program shows: a dialog titled with the product's name alone.
HWND MessageBoxWindow() {
    return FindWindowW(L"#32770", L"Pellmora");
}

int PrintMiddle(HWND control) {
    RECT r{};
    if (!control || !GetWindowRect(control, &r))
        return 1;
    std::printf("%ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return 0;
}

std::wstring ControlText(HWND control) {
    // Sent, not read from the window's title: the control belongs to another process.
    wchar_t text[1024] = {};
    SendMessageTimeoutW(control, WM_GETTEXT, 1024, LPARAM(text), SMTO_ABORTIFHUNG, 2000, nullptr);
    return text;
}

HWND Child(HWND main, const std::wstring& what) {
    if (!what.empty() && what[0] == L'@') {
        const auto colon = what.find(L':');
        const std::wstring className = what.substr(1, colon - 1);
        int index = colon == std::wstring::npos ? 0 : std::stoi(what.substr(colon + 1));
        for (HWND child = FindWindowExW(main, nullptr, className.c_str(), nullptr); child;
             child = FindWindowExW(main, child, className.c_str(), nullptr))
            if (index-- == 0)
                return child;
        return nullptr;
    }
    return FindWindowExW(main, nullptr, nullptr, what.c_str());
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"boxbutton" && argc > 2) {
        HWND box = MessageBoxWindow();
        return PrintMiddle(box ? FindWindowExW(box, nullptr, L"Button", argv[2]) : nullptr);
    }
    HWND main = MainWindow();
    if (!main) {
        std::fputs("no main window\n", stderr);
        return 1;
    }
    if (command == L"status") {
        HWND status = FindWindowExW(main, nullptr, L"msctls_statusbar32", nullptr);
        if (!status)
            return 1;
        // A status bar's own text is the text of its first panel.
        std::printf("%ls\n", ControlText(status).c_str());
        return 0;
    }
    if (command == L"where" && argc > 2)
        return PrintMiddle(Child(main, argv[2]));
    std::fputs("usage: win_probe status | where CAPTION | where @CLASS:N | boxbutton CAPTION\n",
               stderr);
    return 2;
}
