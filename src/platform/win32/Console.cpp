/*
 * Adapts the Windows console: arguments are reread from the wide command line as UTF-8, output
 * switches to UTF-8, and console control events go to one stored handler.
 */
#include "platform/Console.h"

#include "platform/win32/WideText.h"

#include <windows.h>

#include <shellapi.h>

namespace platform::console {
namespace {

void (*interruptHandler)() = nullptr;

BOOL WINAPI onControl(DWORD) {
    // Returning FALSE without a handler passes the event on to the next handler, by default the
    // one that ends the process.
    if (!interruptHandler)
        return FALSE;
    interruptHandler();
    // The run ends itself at its next step, removing its temporary file first.
    return TRUE;
}

} // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // If the wide command line cannot be split, the narrow argv is used as given.
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(win32::NameUtf8(wide[i]));
    LocalFree(wide);
    return out;
}

void UseUtf8Output() {
    SetConsoleOutputCP(CP_UTF8);
}

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
}

void OnInterrupt(void (*handler)()) {
    interruptHandler = handler;
    SetConsoleCtrlHandler(onControl, TRUE);
}

bool IsSystemHelpSwitch(std::string_view arg) {
    return arg == "/?";
}

} // namespace platform::console
