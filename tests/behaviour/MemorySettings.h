#pragma once

#include "Behaviour.h"

#include "controller/Settings.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace behaviour {

// The settings store and the start-with-login entry as entries in memory, for the windows
// whose tests hand the behaviour a store of their own: the behaviour's side of them (what it
// stores, what it reads back) is what those tests look at.
class MemorySettings : public controller::Settings {
  public:
    void SaveControlSetting(controller::Control control, const std::string& text) override;
    std::string LoadControlSetting(controller::Control control) override;
    void SaveHideFlag() override { entries["start/hide"] = std::string("1"); }
    std::string ReadHideFlag() override { return read("start/hide", "0"); }
    void SaveAutoBoot(int value) override { entries["start/autoboot"] = std::to_string(value); }
    std::string ReadAutoBoot() override { return read("start/autoboot", "0"); }
    void SaveAutoStartBackup(bool ticked) override {
        entries["config/auto"] = std::string(ticked ? "true" : "false");
    }
    std::string ReadAutoStartBackup() override { return read("config/auto", ""); }
    std::string ReadKeepVersionsDays() override { return read("config/keepVersionsDays", ""); }
    void EnableAutoStart() override { autoStart.push_back("enable"); }
    void DisableAutoStart() override { autoStart.push_back("disable"); }

    // "Settings/<control>", "start/hide", "start/autoboot", "config/auto".
    std::map<std::string, std::string> entries;
    // The calls on the start-with-login entry, in order.
    std::vector<std::string> autoStart;
    // Whether an entry a program elsewhere wrote stood before the first call.
    bool staleEntry = false;
    // Where the entry stands after those calls.
    AutoStartEntry Entry() const;

  private:
    std::string read(const std::string& key, const std::string& fallback) const;
};

// The settings part of a driver whose window keeps its settings in a MemorySettings.
class MemorySettingsDriver : public Driver {
  public:
    explicit MemorySettingsDriver(MemorySettings& settings) : settings_(settings) {}

    void store(const std::string& key, const std::string& text) override;
    std::optional<std::string> stored(const std::string& key) override;
    void plantStaleAutoStartEntry() override { settings_.staleEntry = true; }
    AutoStartEntry autoStartEntry() override { return settings_.Entry(); }

  private:
    MemorySettings& settings_;
};

} // namespace behaviour
