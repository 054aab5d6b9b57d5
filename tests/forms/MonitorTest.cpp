// Start and Stop, the backup timer and the tray's Start/Stop Monitor: every transition of
// the controller, the handlers that run nested inside a run or a watch, and what the status
// bar says after a run.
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

const char kMinutesMessage[] =
    "You must enter the amount of minutes before backup. Suggested Value is 1.";
const char kFoldersMessage[] = "You must enter a Source Directory and Destination Directory!";
const char kWatchMessage[] = "Beginning watching of folder ";

enum class Event { None, Click, StartMonitor, StopMonitor, Tick };
enum class During { Nothing, ClickStart, StopMonitor };

struct Row {
    const char* name;
    // Before.
    const char* caption;
    int interval;
    bool armed;
    const char* minutes;
    bool folders;
    bool watchMode;
    // What happens, and what is chosen at the run's first pending-event point.
    Event event;
    During during;
    // After; for a watch, while it is in progress.
    const char* captionAfter;
    int intervalAfter;
    bool armedAfter;
    bool watch;
    bool ran;
    const char* message;
};

// clang-format off
const Row kRows[] = {
    // name                          caption  period  armed  minutes  folders watch  event               during               caption  period     armed  watch  ran    message
    {"created",                      "Start", 60000,  true,  "1",     true,   false, Event::None,        During::Nothing,     "Start", 60000,     true,  false, false, nullptr},
    {"start, minutes empty",         "Start", 60000,  true,  "",      true,   false, Event::Click,       During::Nothing,     "Stop",  60000,     true,  false, false, kMinutesMessage},
    {"start, minutes empty, off",    "Start", 12345,  false, "",      true,   false, Event::Click,       During::Nothing,     "Stop",  12345,     false, false, false, kMinutesMessage},
    {"start, a folder empty",        "Start", 12345,  false, "1",     false,  false, Event::Click,       During::Nothing,     "Stop",  12345,     false, false, false, kFoldersMessage},
    {"start, watch",                 "Start", 12345,  false, "1",     true,   true,  Event::Click,       During::Nothing,     "Stop",  12345,     false, true,  true,  kWatchMessage},
    {"start, watch, timer armed",    "Start", 60000,  true,  "1",     true,   true,  Event::Click,       During::Nothing,     "Stop",  60000,     true,  true,  true,  kWatchMessage},
    {"start, 1 minute",              "Start", 12345,  false, "1",     true,   false, Event::Click,       During::Nothing,     "Stop",  60000,     true,  false, true,  nullptr},
    {"start, 5 minutes",             "Start", 12345,  false, "5",     true,   false, Event::Click,       During::Nothing,     "Stop",  300000,    true,  false, true,  nullptr},
    {"start, 546 minutes",           "Start", 12345,  false, "546",   true,   false, Event::Click,       During::Nothing,     "Stop",  32760000,  true,  false, true,  nullptr},
    {"start, -546 minutes",          "Start", 12345,  false, "-546",  true,   false, Event::Click,       During::Nothing,     "Stop",  -32760000, true,  false, true,  nullptr},
    {"start, 547 minutes",           "Start", 12345,  false, "547",   true,   false, Event::Click,       During::Nothing,     "Stop",  0,         true,  false, true,  nullptr},
    {"start, -547 minutes",          "Start", 12345,  false, "-547",  true,   false, Event::Click,       During::Nothing,     "Stop",  0,         true,  false, true,  nullptr},
    {"start, 40000 minutes",         "Start", 12345,  false, "40000", true,   false, Event::Click,       During::Nothing,     "Stop",  0,         true,  false, true,  nullptr},
    {"start, a word",                "Start", 12345,  false, "soon",  true,   false, Event::Click,       During::Nothing,     "Stop",  0,         true,  false, true,  nullptr},
    {"start, 0 minutes",             "Start", 12345,  false, "0",     true,   false, Event::Click,       During::Nothing,     "Stop",  0,         true,  false, true,  nullptr},
    {"start, blanks and a sign",     "Start", 12345,  false, " +7 ",  true,   false, Event::Click,       During::Nothing,     "Stop",  420000,    true,  false, true,  nullptr},
    {"start, a fraction",            "Start", 12345,  false, "1.5",   true,   false, Event::Click,       During::Nothing,     "Stop",  0,         true,  false, true,  nullptr},
    {"start, a sign alone",          "Start", 12345,  false, "-",     true,   false, Event::Click,       During::Nothing,     "Stop",  0,         true,  false, true,  nullptr},
    {"start, many digits",           "Start", 12345,  false, "99999999999999999999999", true, false, Event::Click, During::Nothing, "Stop", 0, true, false, true, nullptr},
    {"start, stop during the run",   "Start", 60000,  true,  "1",     true,   true,  Event::Click,       During::ClickStart,  "Start", 60000,     false, false, true,  nullptr},
    {"start, Stop Monitor in run",   "Start", 60000,  true,  "5",     true,   false, Event::Click,       During::StopMonitor, "Start", 60000,     false, false, true,  nullptr},
    {"caption Stop, click",          "Stop",  300000, true,  "1",     true,   false, Event::Click,       During::Nothing,     "Start", 300000,    false, false, false, nullptr},
    {"caption other, click",         "start", 300000, true,  "1",     true,   false, Event::Click,       During::Nothing,     "Start", 300000,    false, false, false, nullptr},
    {"Stop Monitor",                 "Start", 60000,  true,  "1",     true,   false, Event::StopMonitor, During::Nothing,     "Start", 60000,     false, false, false, nullptr},
    {"Stop Monitor, caption Stop",   "Stop",  300000, true,  "1",     true,   true,  Event::StopMonitor, During::Nothing,     "Start", 300000,    false, false, false, nullptr},
    {"Start Monitor, watch",         "Start", 12345,  false, "1",     true,   true,  Event::StartMonitor,During::Nothing,     "Start", 12345,     false, true,  false, kWatchMessage},
    {"Start Monitor, watch, Stop",   "Stop",  60000,  true,  "1",     true,   true,  Event::StartMonitor,During::Nothing,     "Stop",  60000,     true,  true,  false, kWatchMessage},
    {"Start Monitor, timer",         "Start", 60000,  false, "5",     true,   false, Event::StartMonitor,During::Nothing,     "Stop",  300000,    true,  false, false, nullptr},
    {"Start Monitor, a word",        "Start", 60000,  false, "x",     false,  false, Event::StartMonitor,During::Nothing,     "Stop",  0,         true,  false, false, nullptr},
    {"Start Monitor, minutes empty", "Start", 12345,  false, "",      true,   false, Event::StartMonitor,During::Nothing,     "Stop",  12345,     false, false, false, nullptr},
    {"tick",                         "Start", 50,     true,  "1",     true,   false, Event::Tick,        During::Nothing,     "Start", 50,        true,  false, true,  nullptr},
};
// clang-format on

struct State {
    QString caption;
    int interval;
    bool armed;
};

State StateOf(const frmMain& w) {
    return {w.cmdStart->text(), w.Timer1->Interval(), w.Timer1->Enabled()};
}

class Monitor : public WindowTest {};

TEST_F(Monitor, EveryTransition) {
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const Row& row = kRows[i];
        SCOPED_TRACE(row.name);
        messages_.clear();
        const QString source = makeSource(QStringLiteral("row%1/source").arg(i));
        const QString destination = makeFolder(QStringLiteral("row%1/destination").arg(i));

        frmMain& w = newWindow();
        if (row.event != Event::None) {
            w.cmdStart->setText(QLatin1String(row.caption));
            w.Timer1->setInterval(row.interval);
            w.Timer1->setEnabled(row.armed);
        }
        w.txtMins->setText(QLatin1String(row.minutes));
        if (row.folders) {
            w.txtSource->setText(source);
            w.txtDestination->setText(destination);
        }
        if (row.watchMode)
            w.chkFolderChange->setValue(1);

        std::optional<State> inWatch;
        bool choseDuringRun = false;
        onPendingEvents([&] {
            if (w.RunsInProgress() > 0 && !choseDuringRun) {
                choseDuringRun = true;
                if (row.during == During::ClickStart)
                    w.cmdStart->click();
                else if (row.during == During::StopMonitor)
                    w.menuStop->trigger();
            } else if (w.RunsInProgress() == 0 && FileDetect::WatchHandle > 0 && !inWatch) {
                inWatch = StateOf(w);
                FileDetect::StopWatching(channel_);
            }
        });

        switch (row.event) {
        case Event::None:
            break;
        case Event::Click:
            w.cmdStart->click();
            break;
        case Event::StartMonitor:
            w.menuStart->trigger();
            break;
        case Event::StopMonitor:
            w.menuStop->trigger();
            break;
        case Event::Tick:
            EXPECT_TRUE(QTest::qWaitFor([&] { return BackedUp(destination); }, 5000));
            break;
        }

        EXPECT_EQ(inWatch.has_value(), row.watch);
        const State after = inWatch.value_or(StateOf(w));
        EXPECT_EQ(after.caption, QLatin1String(row.captionAfter));
        EXPECT_EQ(after.interval, row.intervalAfter);
        EXPECT_EQ(after.armed, row.armedAfter);
        EXPECT_EQ(BackedUp(destination), row.ran);
        EXPECT_EQ(statusText(), row.ran ? QStringLiteral("Complete.") : QString());
        if (row.message) {
            ASSERT_EQ(messages_.size(), 1) << messages_.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(messages_[0].startsWith(QLatin1String(row.message)))
                << messages_[0].toStdString();
        } else {
            EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('|')).toStdString();
        }
        // Nothing was left watching.
        EXPECT_EQ(FileDetect::WatchHandle, 0);
    }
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
