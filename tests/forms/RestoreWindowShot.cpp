// Shows the restore window over 1,000 planted versions and keeps it open until it is closed,
// for screenshots: restore_window_shot [--dark] FOLDER. Not a test.
#include "forms/RestoreWindow.h"

#include "engine/Versions.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPalette>

namespace {

// Creates the parent folders first. If the file cannot be opened, it is silently skipped.
void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Starts from a palette derived from one dark colour, then sets light text and the window, button
// and list backgrounds explicitly.
void UseDarkPalette() {
    QPalette dark(QColor(45, 45, 48));
    for (const auto role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText})
        dark.setColor(role, QColor(235, 235, 235));
    for (const auto role : {QPalette::Window, QPalette::Button})
        dark.setColor(role, QColor(45, 45, 48));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::AlternateBase, QColor(38, 38, 40));
    QApplication::setPalette(dark);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // mid(1) drops the program name. --dark is removed wherever it appears, and exactly one folder
    // must remain or the program exits with 2.
    QStringList arguments = app.arguments().mid(1);
    if (arguments.removeAll(QStringLiteral("--dark")) > 0)
        UseDarkPalette();
    if (arguments.size() != 1)
        return 2;
    const QString source = arguments[0] + "/Documents";
    const QString versions =
        arguments[0] + "/backup/" + QString::fromUtf8(FileSync::kVersionsFolderName.data());
    const char* runs[] = {"2026-12-17 20.05.31", "2026-12-16 09.12.04", "2026-12-11 18.40.55"};
    const char* folders[] = {"letters", "photos/2026/summer", "taxes", "work/reports"};
    // i % 4 picks the folder, and i % 3 == 0 makes the file a .jpg, otherwise a .txt. Files 0 to
    // 699 go to the first run, 700 to 899 to the second and 900 to 999 to the third. The size is
    // 100 + (i * 37 % 5000): for i = 200, 7400 % 5000 = 2400, giving 2500 bytes.
    for (int i = 0; i < 1000; ++i) {
        const QString path = QString::fromLatin1(folders[i % 4]) + "/file " + QString::number(i) +
                             (i % 3 ? ".txt" : ".jpg");
        Write(source + "/" + path, "current");
        Write(versions + "/" +
                  runs[i < 700   ? 0
                       : i < 900 ? 1
                                 : 2] +
                  "/" + path,
              QByteArray(100 + i * 37 % 5000, 'x'));
    }
    RestoreWindow window(platform::QuietChannel());
    // The window is given the source folder and the backup root, not the versions folder itself.
    window.open(source.toStdString(), (arguments[0] + "/backup").toStdString());
    window.show();
    // The event loop runs until the last window is closed.
    return app.exec();
}
