#include "DesktopId.h"
#include "ProductInfo.h"
#include "forms/ProgramIcon.h"
#include "forms/frmMain.h"
#include "platform/qt/QtHooks.h"

#include <QApplication>
#include <QMetaObject>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(product::kName));
    // Docks and task switchers find the menu entry (and its icon) by this name on Wayland;
    // on X11 by the window's class, which the entry gives as StartupWMClass.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(product::kAppId));
    QApplication::setWindowIcon(ProgramIcon());
    // The program lives on while its window is hidden in the tray and ends when the main
    // window is closed, whatever else is open; closing the help window or the About box
    // while the main window is hidden must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::InstallQtHooks();

    frmMain window;
    // Start-up runs inside the event loop: a backup or a watch it begins keeps the window
    // alive through pending events, and closing the window then ends the loop.
    QMetaObject::invokeMethod(&window, &frmMain::Form_Load, Qt::QueuedConnection);
    return app.exec();
}
