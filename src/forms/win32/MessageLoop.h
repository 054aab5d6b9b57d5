#pragma once

#include <windows.h>

// The Windows edition's event loop.
namespace win32ui {

// Passes `message` to the dialog navigation (Tab, access keys, Enter and Esc) of the window
// it is for; false when it is not one of those.
bool DialogMessage(MSG& message);

// Runs until the main window has gone; returns the program's exit status.
int RunMessageLoop();

} // namespace win32ui
