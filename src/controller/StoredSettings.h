#pragma once

#include "controller/Settings.h"

namespace controller {

// The options in the per-user settings store and the start-with-login entry of the
// platform: the fields under the executable's base name, section "Settings"; the hide flag
// and the start-with-login option in its section "start"; the auto option under the fixed
// application "pellmora", section "config", so it outlives a renamed executable.
class StoredSettings : public Settings {
  public:
    void SaveControlSetting(Control control, const std::string& text) override;
    std::string LoadControlSetting(Control control) override;
    void SaveHideFlag() override;
    std::string ReadHideFlag() override;
    void SaveAutoBoot(int value) override;
    std::string ReadAutoBoot() override;
    void SaveAutoStartBackup(bool ticked) override;
    std::string ReadAutoStartBackup() override;
    std::string ReadFullWalkMinutes() override;
    std::string ReadKeepVersionsDays() override;
    void EnableAutoStart() override;
    void DisableAutoStart() override;
};

} // namespace controller
