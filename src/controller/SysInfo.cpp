/*
 * Starts the system information tool from one of two registry values, or tells the user it cannot.
 * If the MSINFO "PATH" value exists, it is started as it stands and the second value is never
 * tried, even when that start fails. Only when that value is absent is the shared-tools folder
 * joined with the tool's name, checked to be a plain file, and started.
 */
#include "controller/SysInfo.h"

#include "platform/Hooks.h"
#include "platform/KeyValue.h"

namespace controller {

void StartSysInfo(const SysInfoServices& services) {
    using namespace platform::registry;
    // With a separator of '\\', this gives "\MSINFO32.EXE", ready to append to the folder read
    // from the registry.
    const std::string toolName = std::string(1, services.separator) + "MSINFO32.EXE";
    std::string path;
    try {
        if (GetKeyValue(kLocalMachine, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", path)) {
            if (services.start(path))
                return;
        } else if (GetKeyValue(kLocalMachine, "SOFTWARE\\Microsoft\\Shared Tools Location",
                               "MSINFO", path) &&
                   services.isPlainFile(path + toolName)) {
            if (services.start(path + toolName))
                return;
        }
    } catch (...) {
        // Every failure ends in the one message below.
    }
    platform::MsgBox("System Information Is Unavailable At This Time");
}

} // namespace controller
