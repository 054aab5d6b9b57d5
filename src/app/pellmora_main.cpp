#include "DesktopId.h"
#include "ProductInfo.h"
#include "app/CommandLine.h"
#include "app/SingleInstance.h"
#include "forms/ProgramIcon.h"
#include "forms/frmMain.h"

#include <QApplication>
#include <QMetaObject>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    // Read before anything needs a display, so --help and --version work where there is
    // none (a package build, a shell over ssh).
    namespace cli = app::command_line;
    const cli::Outcome outcome =
        cli::Parse(std::vector<std::string>(argv, argv + argc), /*toolkitOptions=*/true);
    if (outcome.action != cli::Outcome::Run) {
        std::fputs(cli::Message(outcome, true).c_str(),
                   outcome.action == cli::Outcome::Error ? stderr : stdout);
        return cli::ExitStatus(outcome);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(product::kName));
    // Docks and task switchers find the menu entry (and its icon) by this name on Wayland;
    // on X11 by the window's class, which the entry gives as StartupWMClass.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(product::kAppId));
    QApplication::setWindowIcon(ProgramIcon());

    SingleInstance instance(SingleInstance::CurrentDesktop());
    switch (instance.Claim()) {
    case SingleInstance::HandedOver:
        return 0;
    case SingleInstance::NoAnswer:
        std::fprintf(stderr, "%s: %s already runs on this desktop but does not answer\n",
                     product::kId, product::kName);
        return 1;
    case SingleInstance::First:
    case SingleInstance::Unguarded:
        break;
    }

    // The program lives on while its window is hidden in the tray and ends when the main
    // window is closed, whatever else is open; closing the help window or the About box
    // while the main window is hidden must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    frmMain window;
    QObject::connect(&instance, &SingleInstance::showRequested, &window, &frmMain::AnotherStart);
    // Start-up runs inside the event loop: a backup or a watch it begins keeps the window
    // alive through pending events, and closing the window then ends the loop.
    QMetaObject::invokeMethod(&window, &frmMain::Form_Load, Qt::QueuedConnection);
    return app.exec();
}
