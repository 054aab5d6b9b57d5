#include "system/modSystray.h"

#include "platform/qt/ProgramInfo.h"
#include "platform/qt/UserConfig.h"
#include "system/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace modSystray {
namespace {

// Desktops read the first folder; the second, beside it, is read by no one and only
// keeps an entry while starting at login is switched off.
const QLatin1String kActiveFolder("/autostart");
const QLatin1String kParkingFolder("/autostart-");

// The name becomes a file name in a folder shared with other programs.
bool isEntryName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar::Null);
}

QString entryFile(const QString& folder, const QString& valueName) {
    return folder + QLatin1Char('/') + valueName + QLatin1String(".desktop");
}

} // namespace

void EnableAutoStart(const QString& path, const QString& valueName) {
    if (!isEntryName(valueName))
        return;
    const std::optional<QByteArray> entry = DesktopEntry::AutoStartEntry(path);
    if (!entry)
        return;
    const QString config = platform::UserConfigFolder();
    const QString active = config + kActiveFolder;
    // Desktops make their autostart folder when they first need it; so does this.
    const bool written = QDir().mkpath(active) &&
                         platform::WriteFileAtomically(entryFile(active, valueName), *entry);
    // The parked entry goes only once the active one stands, so a failed write loses
    // nothing.
    if (written)
        QFile::remove(entryFile(config + kParkingFolder, valueName));
}

void DisableAutoStart(const QString& path, const QString& valueName) {
    if (!isEntryName(valueName))
        return;
    const QString config = platform::UserConfigFolder();
    const QString parking = config + kParkingFolder;
    if (QFileInfo(parking).isDir()) {
        if (const std::optional<QByteArray> entry = DesktopEntry::AutoStartEntry(path))
            platform::WriteFileAtomically(entryFile(parking, valueName), *entry);
    }
    // Switched off means the program must not start at login, whether or not a copy
    // could be parked.
    QFile::remove(entryFile(config + kActiveFolder, valueName));
}

QString AutoStartPath() {
    // The separator goes in even after a folder that ends in one, as the entry has always
    // been written.
    return platform::ProgramFolder() + QDir::separator() + platform::ExecutableFileName();
}

QString AutoStartValueName() {
    return platform::ExecutableBaseName();
}

} // namespace modSystray
