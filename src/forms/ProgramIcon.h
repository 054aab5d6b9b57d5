#pragma once

#include <QIcon>

// The program's icon, drawn at 16, 32 and 48 pixels; every window and the tray use it.
QIcon ProgramIcon();
// The same with a red mark in its corner: the tray's icon while the last run failed.
QIcon FailedProgramIcon();
