#pragma once

namespace platform {

// Installs the Qt handlers for ProcessPendingEvents and MsgBox. Call once a
// QApplication exists.
void InstallQtHooks();

} // namespace platform
