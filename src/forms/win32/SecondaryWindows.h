#pragma once

#include "forms/win32/Layout.h"

#include <windows.h>

#include <vector>

// The help window and the About box of the Windows edition. Each exists at most once:
// showing it makes it when needed and otherwise shows the same window again.
namespace win32ui {

// Form2: the help text, in a sizable window with its own taskbar button.
HWND ShowHelp();
// frmAbout: title, version, description and copyright, OK (also Enter and Esc) and
// System Info; owned by `owner`, so it has no taskbar button of its own.
HWND ShowAbout(HWND owner);

// The open windows (null when closed) and their controls by name, for their tests.
HWND HelpWindow();
HWND AboutWindow();
const std::vector<NamedControl>& HelpControls();
const std::vector<NamedControl>& AboutControls();

// The About box's System Info: starts the System Information tool found through the
// registry, or says that it is unavailable.
void StartSysInfo();

} // namespace win32ui
