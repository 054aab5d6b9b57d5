/*
 * Forwards the tray module's auto-start calls to the platform layer, converting between QString
 * and std::string with Qt's UTF-8 toStdString and fromStdString.
 */
#include "system/modSystray.h"

#include "platform/AutoStart.h"

namespace modSystray {

void EnableAutoStart(const QString& path, const QString& valueName) {
    platform::EnableAutoStart(path.toStdString(), valueName.toStdString());
}

void DisableAutoStart(const QString& path, const QString& valueName) {
    platform::DisableAutoStart(path.toStdString(), valueName.toStdString());
}

QString AutoStartPath() {
    return QString::fromStdString(platform::AutoStartPath());
}

QString AutoStartValueName() {
    return QString::fromStdString(platform::AutoStartValueName());
}

} // namespace modSystray
