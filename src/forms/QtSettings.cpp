/*
 * Implements the settings interface by forwarding each call to FileControl or modSystray. On the
 * way it turns a control into its name and converts between std::string and QString.
 */
#include "forms/QtSettings.h"

#include "system/FileControl.h"
#include "system/modSystray.h"

#include <QString>

namespace {
QString Name(controller::Control control) {
    // The control's name is read as Latin-1 text.
    return QLatin1String(controller::ControlName(control));
}
} // namespace

void QtSettings::SaveControlSetting(controller::Control control, const std::string& text) {
    // fromStdString here and toStdString in the loader both treat the std::string as UTF-8.
    FileControl::SaveControlSetting(Name(control), QString::fromStdString(text));
}

std::string QtSettings::LoadControlSetting(controller::Control control) {
    return FileControl::LoadControlSetting(Name(control)).toStdString();
}

void QtSettings::SaveHideFlag() {
    FileControl::SaveHideFlag();
}

std::string QtSettings::ReadHideFlag() {
    return FileControl::ReadHideFlag().toStdString();
}

void QtSettings::SaveAutoBoot(int value) {
    FileControl::SaveAutoBoot(value);
}

std::string QtSettings::ReadAutoBoot() {
    return FileControl::ReadAutoBoot().toStdString();
}

void QtSettings::SaveAutoStartBackup(bool ticked) {
    FileControl::SaveAutoStartBackup(ticked);
}

std::string QtSettings::ReadAutoStartBackup() {
    return FileControl::ReadAutoStartBackup().toStdString();
}

void QtSettings::EnableAutoStart() {
    // Enabling and disabling address the entry through the same path and value name.
    modSystray::EnableAutoStart(modSystray::AutoStartPath(), modSystray::AutoStartValueName());
}

void QtSettings::DisableAutoStart() {
    modSystray::DisableAutoStart(modSystray::AutoStartPath(), modSystray::AutoStartValueName());
}
