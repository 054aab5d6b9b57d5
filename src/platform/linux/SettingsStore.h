#pragma once

#include <QString>

// Where the settings store of platform/SettingsStore.h keeps its entries on Linux: each
// application is one INI file, $XDG_CONFIG_HOME/pellmora/<application>.ini, with one group
// per section; names are stored in lower case. Other tools read these files, so the layout
// must not drift.
namespace platform {

// The file that holds `application`'s entries (for tools and tests).
QString SettingsFilePath(const QString& application);

} // namespace platform
