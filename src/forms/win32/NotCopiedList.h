#pragma once

#include <windows.h>

#include <string>

namespace win32ui {

// The items a run did not copy, with their reasons, one a line, in a small window owned by
// `owner`: a read-only list, Copy (the whole list to the clipboard) and OK. Shown again with
// the new list when it is already open.
HWND ShowNotCopied(HWND owner, const std::string& lines);

// The window while it is open, else null.
HWND NotCopiedWindow();

// Puts `text` on the clipboard as Unicode text; false when the clipboard cannot be had.
bool CopyToClipboard(HWND owner, const std::wstring& text);

} // namespace win32ui
