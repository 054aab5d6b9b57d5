// The load sequence: tray icon, folders and options restored from the settings store, the
// window shown or hidden, and a backup started by itself when so stored.
#include "WindowTestSupport.h"

#include "controller/StoredSettings.h"
#include "forms/CheckBox.h"
#include "forms/StatusBar.h"
#include "forms/Timer.h"
#include "platform/AutoStart.h"
#include "platform/linux/UserConfig.h"
#include "system/modSystray.h"
#include "watch/FileDetect.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using formstest::kMissing;
using formstest::Store;
using formstest::StoreConfig;
using formstest::Stored;
using formstest::StoredConfig;
using formstest::StoredIn;
using formstest::WindowTest;

namespace {

// Group name under which the "autoBoot" and "hide" flags are stored.
const QString kStart = QStringLiteral("start");

// Path of the start-with-login entry: the user config folder, then "/autostart/", then the
// auto-start value name plus ".desktop".
QString AutoStartEntry() {
    return platform::UserConfigFolder() + QLatin1String("/autostart/") +
           QString::fromStdString(platform::AutoStartValueName()) + QLatin1String(".desktop");
}

// Gives an empty array when the file cannot be opened, so a missing entry makes the contains
// checks fail instead of erroring.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class Startup : public WindowTest {
  protected:
    // Stores both folders and returns the destination.
    QString storeFolders() {
        const QString source = makeSource(QStringLiteral("source"));
        const QString destination = makeFolder(QStringLiteral("destination"));
        controller::StoredSettings().SaveControlSetting(controller::Control::txtSource,
                                                        source.toStdString());
        controller::StoredSettings().SaveControlSetting(controller::Control::txtDestination,
                                                        destination.toStdString());
        return destination;
    }
    // Visible and not minimized; a stored hide flag minimizes instead of hiding, as a later test
    // checks.
    bool shownNormally() { return window().isVisible() && !window().isMinimized(); }
};

// With an empty store, Form_Load must leave every box unticked and empty. It shows the window,
// creates the tray icon and keeps Timer1 ticking at 60000 ms, without messages.
TEST_F(Startup, NothingStoredStartsNothing) {
    frmMain& w = newWindow();
    w.Form_Load();

    EXPECT_TRUE(w.txtSource->text().isEmpty());
    EXPECT_TRUE(w.txtDestination->text().isEmpty());
    EXPECT_EQ(w.chkFolderChange->Value(), 0);
    EXPECT_EQ(w.chkStartwithWindows->Value(), 0);
    EXPECT_EQ(w.Check1->Value(), 0);
    EXPECT_TRUE(shownNormally());
    EXPECT_NE(modSystray::TrayIconFor(modSystray::TrayIconData), nullptr);
    EXPECT_EQ(w.cmdStart->text(), QStringLiteral("Start"));
    EXPECT_TRUE(w.Timer1->isTicking());
    EXPECT_EQ(w.Timer1->Interval(), 60000);
    EXPECT_TRUE(messages_.isEmpty());
    // Restoring what was not there stores nothing and touches no start-with-login entry.
    EXPECT_EQ(StoredIn(kStart, QStringLiteral("autoBoot")), kMissing);
    EXPECT_EQ(StoredConfig(QStringLiteral("auto")), kMissing);
    EXPECT_EQ(Stored(QStringLiteral("chkFolderChange")), kMissing);
    EXPECT_FALSE(QDir(platform::UserConfigFolder() + QLatin1String("/autostart")).exists());
}

TEST_F(Startup, AStoredAutobootWritesTheEntryAgainWithTheCurrentPath) {
    Store(kStart, QStringLiteral("autoBoot"), QStringLiteral("1"));
    // An entry is planted with a stale program path, so the checks below can tell that Form_Load
    // rewrote it with AutoStartPath.
    platform::EnableAutoStart("/moved/away/forms_tests", platform::AutoStartValueName());
    ASSERT_TRUE(ReadAll(AutoStartEntry()).contains("/moved/away/"));

    frmMain& w = newWindow();
    w.Form_Load();

    EXPECT_EQ(w.chkStartwithWindows->Value(), 1);
    // The flag is read back under the lowercase spelling "autoboot" and must still hold "1".
    EXPECT_EQ(StoredIn(kStart, QStringLiteral("autoboot")), QStringLiteral("1"));
    const QByteArray entry = ReadAll(AutoStartEntry());
    EXPECT_TRUE(
        entry.contains(QFile::encodeName(QString::fromStdString(platform::AutoStartPath()))))
        << entry.data();
    EXPECT_FALSE(entry.contains("/moved/away/"));
    EXPECT_EQ(w.cmdStart->text(), QStringLiteral("Start")); // it starts no backup
}

TEST_F(Startup, AutoTrueBacksUpDuringStartUpThenMonitorsByTheTimer) {
    frmMain& w = newWindow();
    const QString destination = storeFolders();
    StoreConfig(QStringLiteral("auto"), QStringLiteral("true"));
    Store(kStart, QStringLiteral("autoBoot"), QStringLiteral("1"));

    // Everything before the last step is in place when the first run begins.
    bool seenRun = false;
    // The callback runs while events are processed inside Form_Load. The seenRun guard makes the
    // checks run only at the first such point, when the run has begun and shows "Backing up...".
    onPendingEvents([&] {
        if (seenRun)
            return;
        seenRun = true;
        EXPECT_NE(modSystray::TrayIconFor(modSystray::TrayIconData), nullptr);
        EXPECT_TRUE(shownNormally());
        EXPECT_EQ(w.chkStartwithWindows->Value(), 1);
        EXPECT_EQ(w.Check1->Value(), 1);
        EXPECT_EQ(w.status->Panel(1)->text(), QStringLiteral("Backing up..."));
    });
    w.Form_Load();

    // After Form_Load returns, the first run must have happened and finished. The stored "auto" is
    // kept, the button reads "Stop" and the timer goes on monitoring at 60000 ms.
    EXPECT_TRUE(seenRun);
    EXPECT_TRUE(BackedUp(destination));
    EXPECT_EQ(statusText(), QStringLiteral("Complete."));
    EXPECT_EQ(StoredConfig(QStringLiteral("auto")), QStringLiteral("true"));
    EXPECT_EQ(w.cmdStart->text(), QStringLiteral("Stop"));
    EXPECT_EQ(w.Timer1->Interval(), 60000);
    EXPECT_TRUE(w.Timer1->isTicking());
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(Startup, AutoTrueWithSomethingMissingShowsTheStartMessage) {
    // Each row removes one prerequisite and gives the single message Form_Load must then show.
    const struct {
        const char* name;
        bool folders;
        bool minutes;
        const char* message;
    } cases[] = {
        {"empty minutes box", true, false,
         "You must enter the amount of minutes before backup. Suggested Value is 1."},
        {"no folders stored", false, true,
         "You must enter a Source Directory and Destination Directory!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        frmMain& w = newWindow();
        const QString destination = storeFolders();
        // The stored folders are overwritten with empty strings, so Form_Load restores blank
        // boxes.
        if (!c.folders) {
            controller::StoredSettings().SaveControlSetting(controller::Control::txtSource,
                                                            std::string());
            controller::StoredSettings().SaveControlSetting(controller::Control::txtDestination,
                                                            std::string());
        }
        // The minutes box is emptied before Form_Load, so the start attempt finds no minutes.
        if (!c.minutes)
            w.txtMins->clear();
        StoreConfig(QStringLiteral("auto"), QStringLiteral("true"));
        w.Form_Load();

        // Exactly one message; even so, the window is left in its started state, with Stop, Check1
        // ticked, and nothing copied.
        EXPECT_EQ(messages_, QStringList{QLatin1String(c.message)});
        EXPECT_EQ(w.cmdStart->text(), QStringLiteral("Stop"));
        EXPECT_EQ(w.Check1->Value(), 1);
        EXPECT_TRUE(Tree(destination).isEmpty());
        EXPECT_EQ(w.Timer1->Interval(), 60000); // as the window was made
        EXPECT_TRUE(w.Timer1->isTicking());
    }
}

TEST_F(Startup, AutoTrueWithFolderChangeStaysInTheWatch) {
    frmMain& w = newWindow();
    const QString destination = storeFolders();
    Store(QStringLiteral("Settings"), QStringLiteral("chkFolderChange"), QStringLiteral("1"));
    StoreConfig(QStringLiteral("auto"), QStringLiteral("true"));

    bool watched = false;
    onPendingEvents([&] {
        // The checks wait until a watch handle exists and no run is in progress. Stopping through
        // the menu then lets the final checks expect "Start".
        if (watched || FileDetect::WatchHandle <= 0 || w.RunsInProgress() > 0)
            return;
        watched = true;
        EXPECT_TRUE(BackedUp(destination));
        EXPECT_EQ(w.cmdStart->text(), QStringLiteral("Stop"));
        EXPECT_EQ(w.chkFolderChange->Value(), 1);
        EXPECT_FALSE(w.txtMins->isEnabled());
        w.menuStop->trigger();
    });
    w.Form_Load();

    EXPECT_TRUE(watched);
    // The only message is the notice that watching began, followed by the folder.
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].startsWith(QLatin1String("Beginning watching of folder ")));
    EXPECT_EQ(w.cmdStart->text(), QStringLiteral("Start"));
}

TEST_F(Startup, AutoMustBeExactlyTrue) {
    // Only the exact text "true" starts a backup at load. Capitals, a trailing blank, "1", "false"
    // and the empty text all leave everything stopped.
    for (const char* stored : {"True", "TRUE", "true ", "1", "false", ""}) {
        SCOPED_TRACE(stored);
        frmMain& w = newWindow();
        const QString destination = storeFolders();
        StoreConfig(QStringLiteral("auto"), QLatin1String(stored));
        w.Form_Load();
        EXPECT_EQ(w.Check1->Value(), 0);
        EXPECT_EQ(w.cmdStart->text(), QStringLiteral("Start"));
        EXPECT_TRUE(Tree(destination).isEmpty());
        // The stored text is left as it was, not normalized or rewritten.
        EXPECT_EQ(StoredConfig(QStringLiteral("auto")), QLatin1String(stored));
    }
}

// Here a stored hide flag must minimize the window, not hide it, and the tray icon is still
// created.
TEST_F(Startup, AStoredHideFlagKeepsTheWindowReachableWithoutATray) {
    // The tests run without a tray: hiding would leave no way back to the window.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    Store(kStart, QStringLiteral("hide"), QStringLiteral("1"));
    frmMain& w = newWindow();
    w.Form_Load();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isMinimized());
    EXPECT_NE(modSystray::TrayIconFor(modSystray::TrayIconData), nullptr);
}

TEST_F(Startup, StoredTextsThatDoNotConvertCountAsUntickedAndNotHidden) {
    // Each row stores three texts and gives the values the boxes and the window must end with. In
    // the third row the padded " 2 " and " -1 " still convert, while "3", "-1", decimals, words
    // and the empty text give 0 or not hidden.
    const struct {
        const char* folderChange;
        const char* hide;
        const char* autoboot;
        int folderChangeValue;
        bool hidden;
        int autobootValue;
    } cases[] = {
        {"abc", "yes", "on", 0, false, 0}, {"3", "0", "-1", 0, false, 0},
        {" 2 ", " -1 ", "2", 2, true, 2},  {"1.0", "0.5", "1e0", 0, false, 0},
        {"", "", "", 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folderChange) + " / " + c.hide + " / " + c.autoboot);
        // Each row overwrites all three stored texts before a fresh window loads them.
        Store(QStringLiteral("Settings"), QStringLiteral("chkFolderChange"),
              QLatin1String(c.folderChange));
        Store(kStart, QStringLiteral("hide"), QLatin1String(c.hide));
        Store(kStart, QStringLiteral("autoBoot"), QLatin1String(c.autoboot));
        frmMain& w = newWindow();
        w.Form_Load();
        EXPECT_EQ(w.chkFolderChange->Value(), c.folderChangeValue);
        // The minutes box is enabled only when folder-change monitoring is unticked.
        EXPECT_EQ(w.txtMins->isEnabled(), c.folderChangeValue == 0);
        EXPECT_EQ(w.isMinimized(), c.hidden);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.chkStartwithWindows->Value(), c.autobootValue);
        // A greyed box neither adds nor parks the start-with-login entry.
        EXPECT_FALSE(QFile::exists(AutoStartEntry()));
        EXPECT_EQ(w.cmdStart->text(), QStringLiteral("Start"));
    }
}

} // namespace
