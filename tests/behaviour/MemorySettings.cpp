/*
 * Keeps the in-memory settings in one map, keyed by name: each control's text sits under
 * "Settings/" plus the control's name. Keys never written read back as the caller's fallback. The
 * driver reads and writes the same map, so tests see what the behaviour stored.
 */
#include "MemorySettings.h"

namespace behaviour {

using controller::Control;

namespace {
std::string ControlKey(Control control) {
    std::string key = "Settings/";
    key += controller::ControlName(control);
    return key;
}
} // namespace

void MemorySettings::SaveControlSetting(Control control, const std::string& text) {
    entries[ControlKey(control)] = text;
}

std::string MemorySettings::LoadControlSetting(Control control) {
    return read(ControlKey(control), "");
}

AutoStartEntry MemorySettings::Entry() const {
    // With no enable or disable call, only the stale flag decides. Otherwise only the last call
    // counts, so enable then disable gives Parked.
    if (autoStart.empty())
        return staleEntry ? AutoStartEntry::Stale : AutoStartEntry::None;
    return autoStart.back() == "enable" ? AutoStartEntry::Current : AutoStartEntry::Parked;
}

std::string MemorySettings::read(const std::string& key, const std::string& fallback) const {
    const auto found = entries.find(key);
    return found == entries.end() ? fallback : found->second;
}

void MemorySettingsDriver::store(const std::string& key, const std::string& text) {
    settings_.entries[key] = text;
}

std::optional<std::string> MemorySettingsDriver::stored(const std::string& key) {
    const auto found = settings_.entries.find(key);
    if (found == settings_.entries.end())
        return std::nullopt;
    return found->second;
}

} // namespace behaviour
