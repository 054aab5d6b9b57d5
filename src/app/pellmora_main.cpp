#include "forms/ProgramIcon.h"
#include "forms/frmMain.h"
#include "platform/qt/QtHooks.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellmora"));
    QApplication::setWindowIcon(ProgramIcon());
    platform::InstallQtHooks();

    frmMain window;
    window.show();
    return app.exec();
}
