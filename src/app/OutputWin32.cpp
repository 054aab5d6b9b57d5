/*
 * Delivers a window program's text to the first place that takes it. That is the redirected
 * standard handle, then the console of the process that started it, then a message box. The text
 * is converted to CRLF line ends, and also to UTF-16 for the console and box routes. Each route
 * falls through to the next when its writes fail.
 */
#include "app/OutputWin32.h"

#include "ProductInfo.h"
#include "platform/win32/WideText.h"

#include <windows.h>

namespace {

// WriteFile may write only part of the bytes, so it is called again from where it stopped. A write
// of zero bytes counts as a failure, which keeps the loop from spinning. The bytes stay UTF-8.
bool WriteAll(HANDLE handle, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data() + done, DWORD(bytes.size() - done), &written,
                       nullptr) ||
            written == 0)
            return false;
        done += written;
    }
    return true;
}

bool WriteToConsole(HANDLE console, const std::wstring& text) {
    DWORD written = 0;
    return WriteConsoleW(console, text.data(), DWORD(text.size()), &written, nullptr) != 0;
}

} // namespace

void PrintFromWindowProgram(const std::string& text, bool error, const std::string& boxText) {
    std::string crlf;
    for (const char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    const std::wstring wide = platform::win32::Wide(crlf);

    const HANDLE handle = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    // GetConsoleMode succeeds only on a console, which gets the wide write. A pipe or file gets
    // the raw bytes.
    if (handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN) {
        DWORD mode = 0;
        if (GetConsoleMode(handle, &mode) ? WriteToConsole(handle, wide) : WriteAll(handle, crlf))
            return;
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE console =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        bool written = false;
        if (console != INVALID_HANDLE_VALUE) {
            // The console's shell did not wait for a window program and has shown its
            // prompt already: the text starts on a line of its own.
            written = WriteToConsole(console, L"\r\n" + wide);
            CloseHandle(console);
        }
        // The program detaches from the borrowed console once the write is done.
        FreeConsole();
        if (written)
            return;
    }
    // Without boxText, the box shows the same CRLF text that was meant for the console.
    const std::wstring box = boxText.empty() ? wide : platform::win32::Wide(boxText);
    MessageBoxW(nullptr, box.c_str(), platform::win32::Wide(product::kName).c_str(),
                MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}
