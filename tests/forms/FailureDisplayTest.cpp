// How the Qt window shows a failed run: the status panel, the list it opens by mouse and by
// keyboard with its Copy button, and the tray icon and tip. The notifications of a hidden
// window are in the behaviour suite.
#include "WindowTestSupport.h"

#include "forms/FailureList.h"
#include "forms/ProgramIcon.h"
#include "forms/StatusBar.h"
#include "system/modSystray.h"

#include "controller/RunSummary.h"

#include <cstdlib>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTest>
#include <QUrl>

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
    EXPECT_EQ(list->text(), w.NotCopied());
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

// Stands in for the desktop's viewer: the files it was asked to open.
class Viewer : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// A run that left 100,000 items: the list holds every one, Copy copies them all, and Open
// Log opens the run log.
TEST_F(FailureDisplay, TheListHoldsEveryItemCopiesThemAllAndOpensTheLog) {
    QStringList lines;
    for (int i = 0; i < 100000; ++i)
        lines.append(QStringLiteral("/src/f%1: Permission denied").arg(100000 + i));
    const QString log = root() + QLatin1String("/pellmora.log");
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    FailureList list;
    list.setList(lines, log);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(list.lstItems->model()->rowCount(), 100000);
    EXPECT_TRUE(list.lstItems->verticalScrollBar()->isVisible());
    list.lstItems->scrollToBottom();
    EXPECT_EQ(list.lstItems->model()->index(99999, 0).data().toString(), lines.back());

    QApplication::clipboard()->clear();
    QTest::mouseClick(list.cmdCopy, Qt::LeftButton);
    const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(copied.size(), 100000);
    EXPECT_EQ(copied.back(), lines.back());

    Viewer viewer;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "open");
    ASSERT_TRUE(list.cmdOpenLog->isEnabled());
    QTest::mouseClick(list.cmdOpenLog, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(viewer.opened, QList<QUrl>{QUrl::fromLocalFile(log)});

    // Without a log there is nothing to open.
    list.setList(lines, root() + QLatin1String("/none.log"));
    EXPECT_FALSE(list.cmdOpenLog->isEnabled());
}

// A thousand items and one whose name would forge a line and reorder the text around it:
// every item is there, sorted by path, the hostile one escaped. PELLMORA_SHOT_SECONDS keeps
// the window on the screen that long, for a screenshot.
TEST_F(FailureDisplay, AHostileNameAmongAThousandItemsIsShownEscaped) {
    FileSync::SyncReport report;
    for (int i = 0; i < 1000; ++i)
        report.notCopied.push_back(
            {"/home/ann/Photos/IMG_" + std::to_string(4000 + i) + ".jpg", "Permission denied"});
    report.notCopied.push_back(
        {"/home/ann/Photos/evil\nfake: line\xe2\x80\xaegpj.exe", "Input/output error"});
    QStringList lines;
    for (const std::string& line : NotCopiedLines(report))
        lines.append(QString::fromStdString(line));
    FailureList list;
    list.setList(lines, QString());
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QAbstractItemModel& rows = *list.lstItems->model();
    ASSERT_EQ(rows.rowCount(), 1001);
    EXPECT_EQ(rows.index(1000, 0).data().toString(),
              QStringLiteral("/home/ann/Photos/evil\\nfake: line\\u202egpj.exe: Input/output "
                             "error"));
    EXPECT_EQ(rows.index(0, 0).data().toString(),
              QStringLiteral("/home/ann/Photos/IMG_4000.jpg: Permission denied"));
    if (const char* hold = std::getenv("PELLMORA_SHOT_SECONDS")) {
        list.lstItems->scrollToBottom();
        QTest::qWait(std::atoi(hold) * 1000);
    }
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

#include "FailureDisplayTest.moc"
