#pragma once

#include "controller/Window.h"

#include <string>

// The stored options the main window's behaviour reads and writes, and the
// start-with-login entry, one operation each, so the behaviour names what it means
// rather than where it is stored.
namespace controller {

class Settings {
  public:
    virtual ~Settings() = default;

    // Under the control's name in the section "Settings"; Load never fails (empty text).
    virtual void SaveControlSetting(Control control, const std::string& text) = 0;
    virtual std::string LoadControlSetting(Control control) = 0;

    virtual void SaveHideFlag() = 0;            // "start"/"hide" = "1"
    virtual std::string ReadHideFlag() = 0;     // default "0"
    virtual void SaveAutoBoot(int value) = 0;   // "start"/"autoBoot"
    virtual std::string ReadAutoBoot() = 0;     // default "0"
    virtual void SaveAutoStartBackup(bool) = 0; // "config"/"auto" = "true" / "false"
    virtual std::string ReadAutoStartBackup() = 0;
    // "config"/"fullWalkMinutes": how often timer runs walk both trees in full even when
    // no change was heard of; empty for the default.
    virtual std::string ReadFullWalkMinutes() { return std::string(); }
    // "config"/"keepVersionsDays": how many days the versions of replaced files are kept
    // (0: for ever); empty for the default.
    virtual std::string ReadKeepVersionsDays() { return std::string(); }

    // Adds the running executable to the programs started at login, or parks it out.
    virtual void EnableAutoStart() = 0;
    virtual void DisableAutoStart() = 0;
};

} // namespace controller
