// A stand-in for the program in tests that need a real executable of their own: started
// under another name or from another folder, and ended at once after a save.
#include "controller/StoredSettings.h"
#include "platform/AutoStart.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void printLine(const QString& text) {
    std::printf("%s\n", text.toUtf8().constData());
}

void printLine(const std::string& text) {
    std::printf("%s\n", text.c_str());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString command = args.value(0);
    controller::StoredSettings settings;
    using controller::Control;
    if (command == QLatin1String("names")) {
        printLine(platform::AutoStartPath());
        printLine(platform::AutoStartValueName());
        return 0;
    }
    if (command == QLatin1String("save") && args.size() == 2) {
        settings.SaveControlSetting(Control::txtSource, args[1].toStdString());
        settings.SaveHideFlag();
        settings.SaveAutoBoot(1);
        settings.SaveAutoStartBackup(true);
        // Ends the way Exit does, without any destructor or flush running.
        std::fflush(stdout);
        std::_Exit(0);
    }
    if (command == QLatin1String("load")) {
        printLine(settings.LoadControlSetting(Control::txtSource));
        printLine(settings.ReadHideFlag());
        printLine(settings.ReadAutoBoot());
        printLine(settings.ReadAutoStartBackup());
        return 0;
    }
    if (command == QLatin1String("get") && args.size() == 5) {
        // Hex, so any text survives the trip through a line of output.
        const QString text = QString::fromStdString(
            platform::GetSetting(args[1].toStdString(), args[2].toStdString(),
                                 args[3].toStdString(), args[4].toStdString()));
        printLine(QString::fromLatin1(text.toUtf8().toHex()));
        return 0;
    }
    if (command == QLatin1String("set") && args.size() == 5) {
        // Saves the numbers 0 .. COUNT-1 one after the other under one key.
        for (int i = 0; i < args[4].toInt(); ++i)
            if (!platform::SaveSetting(args[1].toStdString(), args[2].toStdString(),
                                       args[3].toStdString(), std::to_string(i)))
                return 1;
        return 0;
    }
    if (command == QLatin1String("enable")) {
        settings.EnableAutoStart();
        std::_Exit(0);
    }
    std::fprintf(stderr, "usage: names | save TEXT | load | get APP SECTION KEY DEFAULT |"
                         " set APP SECTION KEY COUNT | enable\n");
    return 2;
}
