// The close box ends the program while other windows are open. The ways out during a run
// and a watch are in the behaviour suite.
#include "WindowTestSupport.h"

#include "system/modSystray.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QTimer>

using formstest::WindowTest;

namespace {

class Leaving : public WindowTest {};

TEST_F(Leaving, TheCloseBoxEndsTheProgramThoughOtherWindowsAreOpen) {
    // As the program runs: only the main window's going ends it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    frmMain& w = newWindow();
    w.Form_Load();
    w.Command5->click();
    w.Command4->click();
    QTimer::singleShot(0, &w, [&w] { w.close(); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); }); // it did not end
    EXPECT_EQ(QCoreApplication::exec(), 0);
    QGuiApplication::setQuitOnLastWindowClosed(true);
    EXPECT_EQ(modSystray::TrayIconFor(modSystray::TrayIconData), nullptr);
}

} // namespace
