#pragma once

#include <QString>

// The per-user settings store: text values addressed by application, section and key,
// with names compared without letter case. On Linux each application is one INI file,
// $XDG_CONFIG_HOME/pellmora/<application>.ini, with one group per section; names are
// stored in lower case. Other tools read these files, so the layout must not drift.
namespace platform {

// Creates or replaces the entry; true once it is on disk. On false the file is as it was.
// A damaged file is rewritten with every entry that could be read from it.
bool SaveSetting(const QString& application, const QString& section, const QString& key,
                 const QString& text);

// The entry's text, or `defaultText` when there is no such entry or it cannot be read.
QString GetSetting(const QString& application, const QString& section, const QString& key,
                   const QString& defaultText);

// The file that holds `application`'s entries (for tools and tests).
QString SettingsFilePath(const QString& application);

} // namespace platform
