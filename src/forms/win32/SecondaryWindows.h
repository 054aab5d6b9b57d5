#pragma once

#include "forms/win32/Layout.h"
#include "platform/RunChannel.h"

#include <windows.h>

#include <vector>

// The help window and the About box of the Windows edition. Each exists at most once:
// showing it makes it when needed and otherwise shows the same window again.
namespace win32ui {

// Form2: the help text, in a sizable window with its own taskbar button.
HWND ShowHelp();
// frmAbout: title, version, description and copyright, OK (also Enter and Esc) and
// System Info; owned by `owner`, so it has no taskbar button of its own. System Info's
// message goes to `boxes`, or without one to a box owned by the About box.
HWND ShowAbout(HWND owner, platform::RunChannel* boxes = nullptr);

// The open windows (null when closed) and their controls by name, for their tests.
HWND HelpWindow();
HWND AboutWindow();
const std::vector<NamedControl>& HelpControls();
const std::vector<NamedControl>& AboutControls();

// The About box's System Info: starts the System Information tool found through the
// registry, or says through `boxes` that it is unavailable.
void StartSysInfo(platform::RunChannel& boxes);

} // namespace win32ui
