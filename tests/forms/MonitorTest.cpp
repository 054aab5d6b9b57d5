// Start and Stop, the backup timer and the tray's Start/Stop Monitor on the Qt window: every
// transition (the table every front end runs), the handlers that run nested inside a run or
// a watch, and what the status bar says after a run.
#include "MonitorSuite.h"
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
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

using formstest::WindowTest;

namespace {

const char kWatchMessage[] = "Beginning watching of folder ";

// The Qt window as a front end: its button is clicked, its menu items triggered, and Timer1
// ticks by itself.
class Monitor : public WindowTest {
  protected:
    struct QtDriver : behaviour::Driver {
        explicit QtDriver(Monitor& test) : t(test) {}
        void newWindow() override { t.newWindow(); }
        void setText(controller::Control control, const std::string& text) override {
            const QString value = QString::fromStdString(text);
            frmMain& w = t.window();
            switch (control) {
            case controller::Control::cmdStart:
                w.cmdStart->setText(value);
                break;
            case controller::Control::txtMins:
                w.txtMins->setText(value);
                break;
            case controller::Control::txtSource:
                w.txtSource->setText(value);
                break;
            case controller::Control::txtDestination:
                w.txtDestination->setText(value);
                break;
            default:
                ADD_FAILURE() << "no text to set";
            }
        }
        std::string text(controller::Control control) override {
            EXPECT_EQ(control, controller::Control::cmdStart);
            return t.window().cmdStart->text().toStdString();
        }
        void tickBox(controller::Control box) override {
            EXPECT_EQ(box, controller::Control::chkFolderChange);
            t.window().chkFolderChange->setValue(1);
        }
        void setTimer(int interval, bool armed) override {
            t.window().Timer1->setInterval(interval);
            t.window().Timer1->setEnabled(armed);
        }
        int timerInterval() override { return t.window().Timer1->Interval(); }
        bool timerArmed() override { return t.window().Timer1->Enabled(); }
        int runsInProgress() override { return t.window().RunsInProgress(); }
        void clickStart() override { t.window().cmdStart->click(); }
        void startMonitor() override { t.window().menuStart->trigger(); }
        void stopMonitor() override { t.window().menuStop->trigger(); }
        bool tick(const std::function<bool()>& done) override {
            return QTest::qWaitFor(done, 5000);
        }
        std::string statusText() override { return t.statusText().toStdString(); }
        std::vector<std::string> takeMessages() override {
            std::vector<std::string> taken;
            for (const QString& message : std::exchange(t.messages_, {}))
                taken.push_back(message.toStdString());
            return taken;
        }
        void onPendingEvents(std::function<void()> handler) override {
            t.onPendingEvents(std::move(handler));
        }
        std::string folder(const std::string& relative) override {
            return t.makeFolder(QString::fromStdString(relative)).toStdString();
        }
        Monitor& t;
    };
};

TEST_F(Monitor, EveryTransition) {
    QtDriver driver(*this);
    behaviour::EveryTransition(driver);
}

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
        FileDetect::StopWatching();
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

// What the first status panel says: "Backing up..." while a run goes on, "Complete." when
// everything was copied, and otherwise how many items were not, with the list as tooltip.
class StatusText : public WindowTest {
  protected:
    QString toolTip() { return window().status->Panel(1)->toolTip(); }
};

TEST_F(StatusText, ItemsNotCopiedAreCountedAndListedUntilARunCopiesThem) {
    frmMain& w = newWindow();
    const QString source = makeSource(QStringLiteral("source"));
    const QString destination = makeFolder(QStringLiteral("destination"));
    makeFolder(QStringLiteral("source/taken"));
    QFile(source + QLatin1String("/taken/file.txt")).open(QIODevice::WriteOnly);
    // A file stands where the copy of the folder "taken" must go.
    QFile(destination + QLatin1String("/taken")).open(QIODevice::WriteOnly);
    w.txtSource->setText(source);
    w.txtDestination->setText(destination);

    QStringList seenDuringRuns;
    onPendingEvents([&] { seenDuringRuns.append(statusText()); });
    w.cmdStart->click();

    EXPECT_EQ(seenDuringRuns.filter(QStringLiteral("Backing up...")).size(), seenDuringRuns.size());
    EXPECT_FALSE(seenDuringRuns.isEmpty());
    EXPECT_EQ(statusText(), QStringLiteral("Complete. 1 item not copied."));
    EXPECT_TRUE(toolTip().contains(QLatin1String("/taken/: exists and is not a folder")))
        << toolTip().toStdString();
    EXPECT_TRUE(BackedUp(destination)); // the rest was copied all the same

    ASSERT_TRUE(QFile::remove(destination + QLatin1String("/taken")));
    w.Timer1_Timer();
    EXPECT_EQ(statusText(), QStringLiteral("Complete."));
    EXPECT_TRUE(toolTip().isEmpty());
    EXPECT_TRUE(QFile::exists(destination + QLatin1String("/taken/file.txt")));
}

TEST_F(StatusText, TheListShowsThirtyAndCountsTheRest) {
    frmMain& w = newWindow();
    const QString source = makeFolder(QStringLiteral("source"));
    const QString destination = makeFolder(QStringLiteral("destination"));
    for (int i = 0; i < 35; ++i) {
        const QString name = QStringLiteral("<b>%1").arg(i, 2, 10, QLatin1Char('0'));
        makeFolder(QStringLiteral("source/") + name);
        QFile(destination + QLatin1Char('/') + name).open(QIODevice::WriteOnly);
    }
    w.txtSource->setText(source);
    w.txtDestination->setText(destination);
    w.Timer1_Timer();

    EXPECT_EQ(statusText(), QStringLiteral("Complete. 35 items not copied."));
    QTextDocument shown;
    shown.setHtml(toolTip()); // names are shown as they are, never read as markup
    const QStringList lines = shown.toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 31) << shown.toPlainText().toStdString();
    const QRegularExpression item(
        QStringLiteral("^.*/destination/<b>\\d\\d/: exists and is not a folder$"));
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(item.match(lines[i]).hasMatch()) << lines[i].toStdString();
    EXPECT_EQ(lines[30], QStringLiteral("... and 5 more."));
}

TEST_F(StatusText, ATickWithAFolderTextEmptyFindsNothingToCopy) {
    frmMain& w = newWindow();
    const QString source = makeSource(QStringLiteral("source"));
    const QString destination = makeFolder(QStringLiteral("destination"));
    const struct {
        QString source;
        QString destination;
    } cases[] = {{QString(), QString()}, {source, QString()}, {QString(), destination}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.toStdString() + " -> " + c.destination.toStdString());
        w.txtSource->setText(c.source);
        w.txtDestination->setText(c.destination);
        w.Timer1_Timer();
        EXPECT_EQ(statusText(), QStringLiteral("Complete."));
        EXPECT_TRUE(toolTip().isEmpty());
    }
    EXPECT_TRUE(Tree(destination).isEmpty());
    EXPECT_EQ(Tree(work()), QStringList({"alpha", "beta", "beta/inner"}));
    EXPECT_TRUE(messages_.isEmpty());
}

} // namespace
