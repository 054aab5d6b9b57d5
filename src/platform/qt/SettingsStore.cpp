#include "platform/qt/SettingsStore.h"

#include "platform/qt/UserConfig.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace platform {
namespace {

// The application name becomes a file name: anything that could leave the settings
// folder is refused rather than written somewhere else.
bool isFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar::Null);
}

bool isAddressable(const QString& application, const QString& section, const QString& key) {
    return isFileName(application) && !section.isEmpty() && !key.isEmpty();
}

// QSettings compares INI names with letter case on Linux; storing every name in lower
// case gives the case-blind lookup the program relies on.
QString entryKey(const QString& section, const QString& key) {
    return section.toLower() + QLatin1Char('/') + key.toLower();
}

} // namespace

QString SettingsFilePath(const QString& application) {
    return UserConfigFolder() + QLatin1String("/pellmora/") + application.toLower() +
           QLatin1String(".ini");
}

bool SaveSetting(const QString& application, const QString& section, const QString& key,
                 const QString& text) {
    if (!isAddressable(application, section, key))
        return false;
    QSettings store(SettingsFilePath(application), QSettings::IniFormat);
    store.setValue(entryKey(section, key), text);
    // The program may end right after a save; nothing may wait for the destructor.
    store.sync();
    // QSettings writes through a temporary file and a rename, so a failed write leaves
    // the old file whole, and it rewrites a damaged file with every entry that could be
    // read from it. Its status keeps the first problem it met, so a damaged file may
    // read as a failure even when the entry was written; never the other way round.
    return store.status() == QSettings::NoError;
}

QString GetSetting(const QString& application, const QString& section, const QString& key,
                   const QString& defaultText) {
    if (!isAddressable(application, section, key))
        return defaultText;
    const QSettings store(SettingsFilePath(application), QSettings::IniFormat);
    const QVariant value = store.value(entryKey(section, key));
    if (!value.isValid())
        return defaultText;
    // A text with unquoted commas, as another tool may write it, reads as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1String(", "));
    return value.toString();
}

} // namespace platform
