// How the Qt window shows a failed run: the status panel, the list it opens by mouse and by
// keyboard with its Copy button, and the tray icon and tip. The notifications of a hidden
// window are in the behaviour suite.
#include "WindowTestSupport.h"

#include "forms/FailureList.h"
#include "forms/ProgramIcon.h"
#include "forms/StatusBar.h"
#include "system/modSystray.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>

using formstest::WindowTest;

namespace {

class FailureDisplay : public WindowTest {
  protected:
    // A loaded window whose timer run backs up a source folder that is not there.
    frmMain& failingWindow() {
        frmMain& w = newWindow();
        w.Form_Load();
        w.txtSource->setText(root() + QLatin1String("/missing"));
        w.txtDestination->setText(makeFolder(QStringLiteral("backup")));
        return w;
    }
    QSystemTrayIcon* trayIcon() const { return modSystray::TrayIconFor(modSystray::TrayIconData); }
};

TEST_F(FailureDisplay, TheStatusPanelOpensTheListByMouseAndByKeyboard) {
    frmMain& w = failingWindow();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.Timer1_Timer();
    EXPECT_EQ(statusText(), QStringLiteral("Source folder not found."));
    ASSERT_TRUE(w.NotCopied().startsWith(root() + QLatin1String("/missing: ")))
        << w.NotCopied().toStdString();

    QLabel* panel = w.status->Panel(1);
    QTest::mouseClick(panel, Qt::LeftButton);
    FailureList* list = w.OpenFailureList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->txtList->toPlainText(), w.NotCopied());
    QApplication::clipboard()->clear();
    QTest::mouseClick(list->cmdCopy, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), w.NotCopied());
    list->close();
    formstest::FlushDeletes();
    ASSERT_EQ(w.OpenFailureList(), nullptr);

    // The panel takes the focus by Tab and opens the list on Enter.
    EXPECT_EQ(panel->focusPolicy(), Qt::StrongFocus);
    panel->setFocus();
    QTest::keyClick(panel, Qt::Key_Return);
    ASSERT_NE(w.OpenFailureList(), nullptr);
    EXPECT_TRUE(w.OpenFailureList()->isVisible());
}

TEST_F(FailureDisplay, TheTrayIconAndTipShowTheLastOutcome) {
    frmMain& w = failingWindow();
    QSystemTrayIcon* icon = trayIcon();
    ASSERT_NE(icon, nullptr);
    const qint64 normal = icon->icon().cacheKey();
    w.Timer1_Timer();
    EXPECT_NE(icon->icon().cacheKey(), normal);
    EXPECT_TRUE(icon->toolTip().startsWith(QLatin1String("Pellmora by ")));
    EXPECT_TRUE(icon->toolTip().contains(QLatin1String("\nLast backup ")));
    EXPECT_TRUE(icon->toolTip().endsWith(QLatin1String(": failed")))
        << icon->toolTip().toStdString();

    w.txtSource->setText(makeSource(QStringLiteral("src")));
    w.Timer1_Timer();
    EXPECT_EQ(statusText(), QStringLiteral("Complete."));
    EXPECT_TRUE(icon->toolTip().endsWith(QLatin1String(": complete")));
    EXPECT_EQ(icon->icon().cacheKey(), w.windowIcon().cacheKey());
}

} // namespace
