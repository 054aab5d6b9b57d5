#pragma once

#include <windows.h>

#include <string>

// The Windows edition's event loop, and the hooks that let the engine and the watcher run
// pending events and show message boxes through it.
namespace win32ui {

// Pending events run through the message queue (at most every 10 ms, so a run over many
// files does not spend its time there); message boxes are modal to `owner`.
void InstallHooks(HWND owner);

// The modal OK box titled with the product name, owned by `window` whether it is shown or
// hidden, and brought to the foreground when the window is hidden.
void ShowMessageBox(HWND window, const std::string& text);

// Passes `message` to the dialog navigation (Tab, access keys, Enter and Esc) of the window
// it is for; false when it is not one of those.
bool DialogMessage(MSG& message);

// Runs until the main window has gone; returns the program's exit status.
int RunMessageLoop();

} // namespace win32ui
