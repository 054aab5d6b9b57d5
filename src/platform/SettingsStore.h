#pragma once

#include <string>

// The per-user settings store, for code that does not use Qt: text values addressed by
// application, section and key, with names compared without letter case. Every text is
// UTF-8. On Linux this is the same store as platform/linux/SettingsStore.h (one INI file per
// application under $XDG_CONFIG_HOME/pellmora/); on Windows it is the registry under
// HKEY_CURRENT_USER\Software\VB and VBA Program Settings\<application>\<section>, one
// string value per key, where earlier installations left their settings.
namespace platform {

// Creates or replaces the entry; true once it is stored. On false the store is as it was.
bool SaveSetting(const std::string& application, const std::string& section, const std::string& key,
                 const std::string& text);

// The entry's text, or `defaultText` when there is no such entry or it cannot be read.
std::string GetSetting(const std::string& application, const std::string& section,
                       const std::string& key, const std::string& defaultText);

} // namespace platform
