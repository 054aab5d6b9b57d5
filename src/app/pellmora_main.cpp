#include "ProductInfo.h"
#include "forms/ProgramIcon.h"
#include "forms/frmMain.h"

#include <QApplication>
#include <QMetaObject>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(product::kName));
    QApplication::setWindowIcon(ProgramIcon());
    // The program lives on while its window is hidden in the tray and ends when the main
    // window is closed, whatever else is open; closing the help window or the About box
    // while the main window is hidden must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    frmMain window;
    // Start-up runs inside the event loop: a backup or a watch it begins keeps the window
    // alive through pending events, and closing the window then ends the loop.
    QMetaObject::invokeMethod(&window, &frmMain::Form_Load, Qt::QueuedConnection);
    return app.exec();
}
