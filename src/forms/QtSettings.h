#pragma once

#include "controller/Settings.h"

// The stored options and the start-with-login entry as the Qt edition keeps them
// (FileControl and modSystray).
class QtSettings : public controller::Settings {
  public:
    void SaveControlSetting(controller::Control control, const std::string& text) override;
    std::string LoadControlSetting(controller::Control control) override;
    void SaveHideFlag() override;
    std::string ReadHideFlag() override;
    void SaveAutoBoot(int value) override;
    std::string ReadAutoBoot() override;
    void SaveAutoStartBackup(bool ticked) override;
    std::string ReadAutoStartBackup() override;
    void EnableAutoStart() override;
    void DisableAutoStart() override;
};
