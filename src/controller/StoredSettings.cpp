/*
 * Implements the stored options over the platform's per-user settings store and its
 * start-with-login entry. The fields and the start section are keyed by the executable's base
 * name, looked up again on every call. The config section sits under one fixed application name,
 * so those values are the same whichever name the executable runs under. LoadControlSetting,
 * ReadFullWalkMinutes and ReadKeepVersionsDays turn any exception into empty text. The other
 * methods let whatever the platform calls throw reach their caller.
 */
#include "controller/StoredSettings.h"

#include "platform/AutoStart.h"
#include "platform/Program.h"
#include "platform/SettingsStore.h"

namespace controller {
namespace {

const std::string kControlSection = "Settings";
const std::string kStartSection = "start";
const std::string kConfigSection = "config";
// Fixed rather than taken from BaseName(), so the config values do not depend on what the
// executable is called.
const std::string kFixedApplication = "pellmora";

} // namespace

void StoredSettings::SaveControlSetting(Control control, const std::string& text) {
    platform::SaveSetting(platform::program::BaseName(), kControlSection, ControlName(control),
                          text);
}

// A missing setting and a failed read both come back as empty text, so a caller cannot tell the
// two apart.
std::string StoredSettings::LoadControlSetting(Control control) {
    try {
        return platform::GetSetting(platform::program::BaseName(), kControlSection,
                                    ControlName(control), std::string());
    } catch (...) {
        // Start-up restores what it can; a field it cannot restore starts empty.
        return std::string();
    }
}

void StoredSettings::SaveHideFlag() {
    platform::SaveSetting(platform::program::BaseName(), kStartSection, "hide", "1");
}

// A missing entry reads as "0", and SaveHideFlag only ever writes "1".
std::string StoredSettings::ReadHideFlag() {
    return platform::GetSetting(platform::program::BaseName(), kStartSection, "hide", "0");
}

// Stores the decimal text of `value`: 1 is stored as "1", and -1 as "-1".
void StoredSettings::SaveAutoBoot(int value) {
    platform::SaveSetting(platform::program::BaseName(), kStartSection, "autoBoot",
                          std::to_string(value));
}

std::string StoredSettings::ReadAutoBoot() {
    return platform::GetSetting(platform::program::BaseName(), kStartSection, "autoboot", "0");
}

void StoredSettings::SaveAutoStartBackup(bool ticked) {
    platform::SaveSetting(kFixedApplication, kConfigSection, "auto", ticked ? "true" : "false");
}

// Unlike the start section's reads, a missing entry gives empty text, not "0".
std::string StoredSettings::ReadAutoStartBackup() {
    return platform::GetSetting(kFixedApplication, kConfigSection, "auto", std::string());
}

// Empty text, whether the value is missing or could not be read, tells the caller to use its own
// default.
std::string StoredSettings::ReadFullWalkMinutes() {
    try {
        return platform::GetSetting(kFixedApplication, kConfigSection, "fullWalkMinutes",
                                    std::string());
    } catch (...) {
        return std::string();
    }
}

std::string StoredSettings::ReadKeepVersionsDays() {
    try {
        return platform::GetSetting(kFixedApplication, kConfigSection, "keepVersionsDays",
                                    std::string());
    } catch (...) {
        return std::string();
    }
}

// Enable and Disable pass the same path and value name, so Disable acts on the entry that Enable
// made.
void StoredSettings::EnableAutoStart() {
    platform::EnableAutoStart(platform::AutoStartPath(), platform::AutoStartValueName());
}

void StoredSettings::DisableAutoStart() {
    platform::DisableAutoStart(platform::AutoStartPath(), platform::AutoStartValueName());
}

} // namespace controller
