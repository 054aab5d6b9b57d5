// Exit from the button and the tray menu, and the close box: the watch stops, the tray icon
// goes, and a run cut short leaves no temporary file. Ending the program is checked in a
// forked child.
#include "WindowTestSupport.h"

#include "controller/StoredSettings.h"
#include "engine/FileSync.h"
#include "forms/CheckBox.h"
#include "forms/Timer.h"
#include "platform/AutoStart.h"
#include "platform/linux/UserConfig.h"
#include "system/modSystray.h"
#include "watch/FileDetect.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using formstest::WindowTest;

namespace {

constexpr qint64 kBigFile = 24 << 20; // several chunks, so a copy has pending-event points

enum class Way { Button, TrayMenu, CloseBox };

const struct {
    const char* name;
    Way way;
} kWays[] = {
    {"Exit button", Way::Button}, {"tray menu Exit", Way::TrayMenu}, {"close box", Way::CloseBox}};

void Leave(frmMain& w, Way way) {
    switch (way) {
    case Way::Button:
        w.Command3->click();
        break;
    case Way::TrayMenu:
        w.menuExit->trigger();
        break;
    case Way::CloseBox:
        w.close();
        break;
    }
}

bool HoldsTemporary(const QString& folder) {
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (platform::IsTemporaryName(QFile::encodeName(name).toStdString()))
            return true;
    return false;
}

void Touch(const QString& path) {
    QFile(path).open(QIODevice::WriteOnly);
}

class Leaving : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "fast");
    }

    // A loaded window with both folders, start-with-login switched on, and a marker file
    // that appears when the tray icon goes.
    frmMain& loadedWindow(bool watchMode) {
        source_ = makeSource(QStringLiteral("source"));
        destination_ = makeFolder(QStringLiteral("destination"));
        // One new file and one that replaces an older copy: a run cut short must leave
        // neither a part of the one nor a temporary file of the other.
        for (const char* name : {"/new.bin", "/replaced.bin"}) {
            // Data, not holes: a copy skips holes, and the test needs chunks to copy.
            QFile big(source_ + QLatin1String(name));
            EXPECT_TRUE(big.open(QIODevice::WriteOnly) &&
                        big.write(QByteArray(kBigFile, 'x')) == kBigFile);
        }
        QFile old(destination_ + QLatin1String("/replaced.bin"));
        // Written out before the time is set, so closing does not move the time again.
        EXPECT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3 && old.flush());
        EXPECT_TRUE(old.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                    QFileDevice::FileModificationTime));
        frmMain& w = newWindow();
        controller::StoredSettings().SaveControlSetting(controller::Control::txtSource,
                                                        source_.toStdString());
        controller::StoredSettings().SaveControlSetting(controller::Control::txtDestination,
                                                        destination_.toStdString());
        w.Form_Load();
        w.chkStartwithWindows->setValue(1);
        w.chkFolderChange->setValue(watchMode ? 1 : 0);
        if (QSystemTrayIcon* icon = modSystray::TrayIconFor(modSystray::TrayIconData))
            QObject::connect(icon, &QObject::destroyed, [marker = trayGone()] { Touch(marker); });
        return w;
    }

    QString trayGone() const { return root() + QLatin1String("/tray-gone"); }
    QString watchStopped() const { return root() + QLatin1String("/watch-stopped"); }
    bool autoStartEntryStands() const {
        return QFile::exists(platform::UserConfigFolder() + QLatin1String("/autostart/") +
                             QString::fromStdString(platform::AutoStartValueName()) +
                             QLatin1String(".desktop"));
    }

    QString source_;
    QString destination_;
};

TEST_F(Leaving, DuringACopyEndsTheProgramWithNoTemporaryFileLeft) {
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.name);
        frmMain& w = loadedWindow(false);
        ASSERT_TRUE(autoStartEntryStands());
        onPendingEvents([&] {
            if (w.RunsInProgress() > 0 && HoldsTemporary(destination_))
                Leave(w, way.way);
        });
        EXPECT_EXIT(w.cmdStart->click(), testing::ExitedWithCode(0), "");

        EXPECT_FALSE(HoldsTemporary(destination_)) << Tree(destination_).join(' ').toStdString();
        const QFileInfo created(destination_ + QLatin1String("/new.bin"));
        EXPECT_TRUE(!created.exists() || created.size() == kBigFile) << created.size();
        const QFileInfo replaced(destination_ + QLatin1String("/replaced.bin"));
        EXPECT_TRUE(replaced.size() == 3 || replaced.size() == kBigFile) << replaced.size();
        EXPECT_TRUE(QFile::exists(trayGone()));
        EXPECT_TRUE(autoStartEntryStands()); // leaving is no reason to change it

        // The next way starts afresh.
        onPendingEvents({});
        ASSERT_TRUE(QDir(destination_).removeRecursively());
        ASSERT_TRUE(QDir(source_).removeRecursively());
        QFile::remove(trayGone());
    }
}

// The close box too: a watch whose window has gone would keep the program running where
// the user can neither see nor end it.
TEST_F(Leaving, ExitOrTheCloseBoxDuringAWatchStopsItAndEndsTheProgram) {
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.name);
        frmMain& w = loadedWindow(true);
        bool left = false;
        onPendingEvents([&] {
            if (left && FileDetect::StopRequested != 0)
                Touch(watchStopped());
            if (!left && FileDetect::WatchHandle > 0 && w.RunsInProgress() == 0) {
                left = true;
                Leave(w, way.way);
            }
        });
        EXPECT_EXIT(w.cmdStart->click(), testing::ExitedWithCode(0), "");

        EXPECT_TRUE(QFile::exists(watchStopped()));
        EXPECT_TRUE(QFile::exists(trayGone()));
        EXPECT_TRUE(autoStartEntryStands());
        EXPECT_TRUE(BackedUp(destination_)); // the first run had finished

        onPendingEvents({});
        ASSERT_TRUE(QDir(destination_).removeRecursively());
        ASSERT_TRUE(QDir(source_).removeRecursively());
        QFile::remove(trayGone());
        QFile::remove(watchStopped());
    }
}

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
