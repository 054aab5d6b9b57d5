#pragma once

#include <string>

// The About box's System Info: the System Information tool, found through two registry
// values, started without waiting for it; or the message that it is unavailable.
namespace controller {

// What the lookup needs of the system it runs on.
struct SysInfoServices {
    // Whether `path` names a file a plain directory listing shows (not hidden).
    bool (*isPlainFile)(const std::string& path);
    // Starts a command line without waiting; false when it could not start.
    bool (*start)(const std::string& commandLine);
    char separator; // between a folder and a file name
};

void StartSysInfo(const SysInfoServices& services);

} // namespace controller
