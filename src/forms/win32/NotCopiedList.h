#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace win32ui {

// The items a run did not copy, with their reasons, one a line and every one of them, in a
// window owned by `owner` that can be resized: a list, Copy (the whole list to the
// clipboard), Open Log (the run log, in the program the system opens it with) and OK. The
// list is a virtual list view: it asks for the rows it shows, so that 100,000 items open
// as fast as three. Shown again with the new list when it is already open.
HWND ShowNotCopied(HWND owner, std::vector<std::string> lines, const std::string& logPath);
// The new list for the window, when it is open; nothing otherwise.
void RefillNotCopied(std::vector<std::string> lines, const std::string& logPath);

// The window while it is open, else null.
HWND NotCopiedWindow();

// How Open Log opens the log: ShellExecuteW's "open" (also for null), or a test's stand-in.
using OpenFileFunction = void (*)(HWND owner, const std::wstring& path);
void SetLogOpener(OpenFileFunction open);

// Puts `text` on the clipboard as Unicode text; false when the clipboard cannot be had.
bool CopyToClipboard(HWND owner, const std::wstring& text);

} // namespace win32ui
