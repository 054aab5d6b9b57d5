// The handlers that run nested inside a run or a watch on the Qt window: a tick in a watch,
// a Start in a tick's run, a click in a watch the tray menu started.
#include "WindowTestSupport.h"

#include "forms/CheckBox.h"
#include "forms/StatusBar.h"
#include "forms/Timer.h"
#include "watch/FileDetect.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using formstest::WindowTest;

namespace {

const char kWatchMessage[] = "Beginning watching of folder ";

// Handlers nested at pending-event points, as the program's own hook lets them in: the hook
// runs the Qt events that are waiting, so the timer's ticks and queued clicks arrive there.
class Nesting : public WindowTest {
  protected:
    // Gives up after a while, so a nesting that never happens fails instead of hanging.
    bool timedOut() {
        if (!clock_.isValid())
            clock_.start();
        if (clock_.elapsed() < 5000)
            return false;
        ADD_FAILURE() << "gave up waiting";
        FileDetect::StopWatching(channel_);
        return true;
    }
    QElapsedTimer clock_;
};

TEST_F(Nesting, ATickDuringAWatchRunsWholeAndAClickThenStopsTheWatch) {
    frmMain& w = newWindow();
    const QString source = makeSource(QStringLiteral("source"));
    const QString destination = makeFolder(QStringLiteral("destination"));
    w.txtSource->setText(source);
    w.txtDestination->setText(destination);
    w.chkFolderChange->setValue(1);
    w.Timer1->setInterval(30); // armed since the window was made

    bool added = false;
    bool runInWatch = false;
    bool stopped = false;
    onPendingEvents([&] {
        QCoreApplication::processEvents();
        const bool watching = FileDetect::WatchHandle > 0;
        if (watching && w.RunsInProgress() == 0 && !added) {
            // Only a run nested in the watch can copy this.
            added = QFile(source + QLatin1String("/later.txt")).open(QIODevice::WriteOnly);
        } else if (watching && added && w.RunsInProgress() == 1) {
            runInWatch = true;
        } else if (watching && runInWatch && w.RunsInProgress() == 0 && !stopped) {
            stopped = true; // the watch resumed after the run; a click now stops it
            w.cmdStart->click();
        } else if (timedOut()) {
            stopped = true;
        }
    });
    w.cmdStart->click();

    EXPECT_TRUE(runInWatch);
    EXPECT_TRUE(QFile::exists(destination + QLatin1String("/later.txt")));
    EXPECT_EQ(statusText(), QStringLiteral("Complete."));
    // The Start that waited in the watch ended with it and armed nothing.
    EXPECT_EQ(w.cmdStart->text(), QStringLiteral("Start"));
    EXPECT_FALSE(w.Timer1->Enabled());
    EXPECT_EQ(FileDetect::WatchHandle, 0);
    ASSERT_FALSE(messages_.isEmpty());
    EXPECT_TRUE(messages_[0].startsWith(QLatin1String(kWatchMessage)));
}

TEST_F(Nesting, AStartDuringATicksRunCompletesBeforeTheTicksRunGoesOn) {
    frmMain& w = newWindow();
    const QString source = makeSource(QStringLiteral("source"));
    const QString destination = makeFolder(QStringLiteral("destination"));
    w.txtSource->setText(source);
    w.txtDestination->setText(destination);
    w.txtMins->setText(QStringLiteral("2"));
    w.Timer1->setInterval(30);

    bool clicked = false;
    int deepest = 0;
    std::optional<int> periodWhenTheTickResumed;
    onPendingEvents([&] {
        deepest = std::max(deepest, w.RunsInProgress());
        if (!clicked && w.RunsInProgress() == 1) {
            clicked = true;
            w.cmdStart->click();
        } else if (clicked && w.RunsInProgress() == 1 && !periodWhenTheTickResumed) {
            periodWhenTheTickResumed = w.Timer1->Interval();
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicked && w.RunsInProgress() == 0; }, 5000));

    EXPECT_EQ(deepest, 2);
    EXPECT_EQ(periodWhenTheTickResumed, 120000);
    EXPECT_EQ(w.cmdStart->text(), QStringLiteral("Stop"));
    EXPECT_TRUE(w.Timer1->Enabled());
    EXPECT_TRUE(BackedUp(destination));
    EXPECT_EQ(statusText(), QStringLiteral("Complete."));
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(Nesting, AButtonClickDuringAMenuWatchStartsAWholeStartInsideIt) {
    frmMain& w = newWindow();
    const QString source = makeSource(QStringLiteral("source"));
    const QString destination = makeFolder(QStringLiteral("destination"));
    w.txtSource->setText(source);
    w.txtDestination->setText(destination);
    w.chkFolderChange->setValue(1);

    QString captionInMenuWatch;
    QString captionInButtonWatch;
    bool runInWatch = false;
    bool stopped = false;
    onPendingEvents([&] {
        const bool watching = FileDetect::WatchHandle > 0;
        const qsizetype watches = messages_.filter(QLatin1String(kWatchMessage)).size();
        if (watching && w.RunsInProgress() > 0) {
            runInWatch = true;
        } else if (watching && watches == 1 && captionInMenuWatch.isEmpty()) {
            captionInMenuWatch = w.cmdStart->text();
            w.cmdStart->click();
        } else if (watching && watches == 2 && !stopped) {
            stopped = true;
            captionInButtonWatch = w.cmdStart->text();
            w.menuStop->trigger();
        } else if (timedOut()) {
            stopped = true;
        }
    });
    w.menuStart->trigger();

    EXPECT_EQ(captionInMenuWatch, QStringLiteral("Start"));
    EXPECT_EQ(captionInButtonWatch, QStringLiteral("Stop"));
    EXPECT_TRUE(runInWatch);
    EXPECT_TRUE(BackedUp(destination));
    // One Stop Monitor ended both watches.
    EXPECT_EQ(messages_.filter(QLatin1String(kWatchMessage)).size(), 2);
    EXPECT_EQ(FileDetect::WatchHandle, 0);
    EXPECT_EQ(w.cmdStart->text(), QStringLiteral("Start"));
    EXPECT_FALSE(w.Timer1->Enabled());
}

} // namespace
