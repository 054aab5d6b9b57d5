#include "system/FileControl.h"

#include "ProductInfo.h"
#include "platform/linux/ProgramInfo.h"
#include "platform/linux/SettingsStore.h"

#include <QDir>
#include <QFileDialog>
#include <QObject>

#include <utility>

namespace FileControl {
namespace {

const QString kControlSection = QStringLiteral("Settings");
const QString kStartSection = QStringLiteral("start");
const QString kConfigSection = QStringLiteral("config");
// The "config" entries outlive a renamed executable, so their application is fixed.
const QString kFixedApplication = QLatin1String(product::kId);

FolderPicker& installedPicker() {
    static FolderPicker picker;
    return picker;
}

QString showFolderDialog(QWidget* owner) {
    // The root of the file system is the top of the folder tree here; Qt hands back the
    // whole path, however long.
    const QString folder = QFileDialog::getExistingDirectory(
        owner, QStringLiteral("Select directory..."), QDir::rootPath());
    return QDir::toNativeSeparators(folder);
}

} // namespace

void SaveControlSetting(const QObject& control, const QString& value) {
    platform::SaveSetting(platform::ExecutableBaseName(), kControlSection, control.objectName(),
                          value);
}

QString LoadControlSetting(const QObject& control) {
    try {
        return platform::GetSetting(platform::ExecutableBaseName(), kControlSection,
                                    control.objectName(), QString());
    } catch (...) {
        // Start-up restores what it can; a field it cannot restore starts empty.
        return QString();
    }
}

QString BrowseForFolder(QWidget* owner) {
    // Copied, so a picker that replaces itself while it runs stays alive.
    if (const FolderPicker picker = installedPicker())
        return picker(owner);
    return showFolderDialog(owner);
}

FolderPicker SetFolderPicker(FolderPicker picker) {
    return std::exchange(installedPicker(), std::move(picker));
}

void SaveHideFlag() {
    platform::SaveSetting(platform::ExecutableBaseName(), kStartSection, QStringLiteral("hide"),
                          QStringLiteral("1"));
}

QString ReadHideFlag() {
    return platform::GetSetting(platform::ExecutableBaseName(), kStartSection,
                                QStringLiteral("hide"), QStringLiteral("0"));
}

void SaveAutoBoot(int value) {
    platform::SaveSetting(platform::ExecutableBaseName(), kStartSection, QStringLiteral("autoBoot"),
                          QString::number(value));
}

QString ReadAutoBoot() {
    return platform::GetSetting(platform::ExecutableBaseName(), kStartSection,
                                QStringLiteral("autoboot"), QStringLiteral("0"));
}

void SaveAutoStartBackup(bool ticked) {
    platform::SaveSetting(kFixedApplication, kConfigSection, QStringLiteral("auto"),
                          ticked ? QStringLiteral("true") : QStringLiteral("false"));
}

QString ReadAutoStartBackup() {
    return platform::GetSetting(kFixedApplication, kConfigSection, QStringLiteral("auto"),
                                QString());
}

} // namespace FileControl
