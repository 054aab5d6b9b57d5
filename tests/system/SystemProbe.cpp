// A stand-in for the program in tests that need a real executable of their own: started
// under another name or from another folder, and ended at once after a save.
#include "platform/linux/SettingsStore.h"
#include "system/FileControl.h"
#include "system/modSystray.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

void printLine(const QString& text) {
    std::printf("%s\n", text.toUtf8().constData());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString command = args.value(0);
    QObject txtSource;
    txtSource.setObjectName(QStringLiteral("txtSource"));
    if (command == QLatin1String("names")) {
        printLine(modSystray::AutoStartPath());
        printLine(modSystray::AutoStartValueName());
        return 0;
    }
    if (command == QLatin1String("save") && args.size() == 2) {
        FileControl::SaveControlSetting(txtSource, args[1]);
        FileControl::SaveHideFlag();
        FileControl::SaveAutoBoot(1);
        FileControl::SaveAutoStartBackup(true);
        // Ends the way Exit does, without any destructor or flush running.
        std::fflush(stdout);
        std::_Exit(0);
    }
    if (command == QLatin1String("load")) {
        printLine(FileControl::LoadControlSetting(txtSource));
        printLine(FileControl::ReadHideFlag());
        printLine(FileControl::ReadAutoBoot());
        printLine(FileControl::ReadAutoStartBackup());
        return 0;
    }
    if (command == QLatin1String("get") && args.size() == 5) {
        // Hex, so any text survives the trip through a line of output.
        const QString text = platform::GetSetting(args[1], args[2], args[3], args[4]);
        printLine(QString::fromLatin1(text.toUtf8().toHex()));
        return 0;
    }
    if (command == QLatin1String("set") && args.size() == 5) {
        // Saves the numbers 0 .. COUNT-1 one after the other under one key.
        for (int i = 0; i < args[4].toInt(); ++i)
            if (!platform::SaveSetting(args[1], args[2], args[3], QString::number(i)))
                return 1;
        return 0;
    }
    if (command == QLatin1String("enable")) {
        modSystray::EnableAutoStart(modSystray::AutoStartPath(), modSystray::AutoStartValueName());
        std::_Exit(0);
    }
    std::fprintf(stderr, "usage: names | save TEXT | load | get APP SECTION KEY DEFAULT |"
                         " set APP SECTION KEY COUNT | enable\n");
    return 2;
}
