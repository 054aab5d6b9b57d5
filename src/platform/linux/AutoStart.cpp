#include "platform/AutoStart.h"

#include "platform/linux/DesktopEntry.h"
#include "platform/linux/ProgramInfo.h"
#include "platform/linux/UserConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {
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

void EnableAutoStart(const std::string& pathText, const std::string& valueNameText) {
    const QString path = QString::fromStdString(pathText);
    const QString valueName = QString::fromStdString(valueNameText);
    if (!isEntryName(valueName))
        return;
    const std::optional<QByteArray> entry = DesktopEntry::AutoStartEntry(path);
    if (!entry)
        return;
    const QString config = UserConfigFolder();
    const QString active = config + kActiveFolder;
    // Desktops make their autostart folder when they first need it; so does this.
    const bool written =
        QDir().mkpath(active) && WriteFileAtomically(entryFile(active, valueName), *entry);
    // The parked entry goes only once the active one stands, so a failed write loses
    // nothing.
    if (written)
        QFile::remove(entryFile(config + kParkingFolder, valueName));
}

void DisableAutoStart(const std::string& pathText, const std::string& valueNameText) {
    const QString path = QString::fromStdString(pathText);
    const QString valueName = QString::fromStdString(valueNameText);
    if (!isEntryName(valueName))
        return;
    const QString config = UserConfigFolder();
    const QString parking = config + kParkingFolder;
    if (QFileInfo(parking).isDir()) {
        if (const std::optional<QByteArray> entry = DesktopEntry::AutoStartEntry(path))
            WriteFileAtomically(entryFile(parking, valueName), *entry);
    }
    // Switched off means the program must not start at login, whether or not a copy
    // could be parked.
    QFile::remove(entryFile(config + kActiveFolder, valueName));
}

std::string AutoStartPath() {
    // The separator goes in even after a folder that ends in one, as the entry has always
    // been written.
    return (ProgramFolder() + QDir::separator() + ExecutableFileName()).toStdString();
}

std::string AutoStartValueName() {
    return ExecutableBaseName().toStdString();
}

} // namespace platform
