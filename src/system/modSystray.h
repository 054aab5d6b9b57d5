#pragma once

// The program's place in the desktop: the tray icon, declared in NotifyIcon.h. The
// start-with-login entry is the platform's (platform/AutoStart.h), kept through the
// controller's settings.
#include "system/NotifyIcon.h"
