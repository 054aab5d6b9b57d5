// The option boxes: "on Folder Change" with the minutes box, "Start backup automatically"
// and "Start With Windows?", and the storing of the minutes text.
#include "FormsTestSupport.h"
#include "WindowTestSupport.h"

#include "controller/StoredSettings.h"
#include "forms/CheckBox.h"
#include "forms/frmMain.h"
#include "platform/AutoStart.h"
#include "platform/linux/UserConfig.h"
#include "system/modSystray.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

using formstest::kMissing;
using formstest::ShownWindowTest;
using formstest::Stored;
using formstest::StoredConfig;
using formstest::StoredIn;

namespace {

// Returns an empty array when the file cannot be opened, so a missing entry makes contains() fail
// instead of erroring.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ShownWindowTest supplies window_, the main window already on screen.
class Options : public ShownWindowTest {};

TEST_F(Options, FolderChangeBoxStoresItsValueAndLocksTheMinutes) {
    CheckBox& box = *window_->chkFolderChange;
    QLineEdit& minutes = *window_->txtMins;
    // kMissing stands for a value that has never been stored, which is different from an empty
    // stored string.
    EXPECT_EQ(Stored(QStringLiteral("chkFolderChange")), kMissing);

    // By the user: clicks toggle between 0 and 1 only.
    QTest::mouseClick(&box, Qt::LeftButton);
    // Ticking the box stores "1" and disables the minutes box. Unticking it stores "0" and enables
    // the box again.
    EXPECT_EQ(Stored(QStringLiteral("chkFolderChange")), QStringLiteral("1"));
    EXPECT_FALSE(minutes.isEnabled());
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(Stored(QStringLiteral("chkFolderChange")), QStringLiteral("0"));
    EXPECT_TRUE(minutes.isEnabled());

    // From code, as start-up restores it: the same handler, greyed included.
    ASSERT_TRUE(box.setValue(2));
    EXPECT_EQ(box.checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(Stored(QStringLiteral("chkFolderChange")), QStringLiteral("2"));
    // Greyed locks the minutes as well, so only 0 leaves them editable.
    EXPECT_FALSE(minutes.isEnabled());
    QTest::mouseClick(&box, Qt::LeftButton); // a click leaves grey for ticked
    EXPECT_EQ(box.Value(), 1);
    EXPECT_EQ(Stored(QStringLiteral("chkFolderChange")), QStringLiteral("1"));

    ASSERT_TRUE(box.setValue(0));
    EXPECT_EQ(Stored(QStringLiteral("chkFolderChange")), QStringLiteral("0"));
    EXPECT_TRUE(minutes.isEnabled());
}

// setValue with the current value returns true but runs no change handler. The marker written next
// shows whether anything stored afterwards.
TEST_F(Options, SettingTheSameValueRaisesNothingAndBadValuesAreRefused) {
    CheckBox& box = *window_->chkFolderChange;
    ASSERT_TRUE(box.setValue(1));
    // The setting is written directly, bypassing the box, so any later store by the box would
    // overwrite the marker.
    controller::StoredSettings().SaveControlSetting(controller::Control::chkFolderChange, "marker");
    EXPECT_TRUE(box.setValue(1));
    EXPECT_EQ(Stored(QStringLiteral("chkFolderChange")), QStringLiteral("marker"));
    // Values outside 0 to 2 return false and change neither the box nor the stored setting.
    EXPECT_FALSE(box.setValue(3));
    EXPECT_FALSE(box.setValue(-1));
    EXPECT_EQ(box.Value(), 1);
    EXPECT_EQ(Stored(QStringLiteral("chkFolderChange")), QStringLiteral("marker"));
}

// The text is stored after every keystroke, exactly as typed. Nothing checks that it is a number.
TEST_F(Options, MinutesAreStoredOnEveryChangeUnchecked) {
    QLineEdit& minutes = *window_->txtMins;
    minutes.setFocus();
    minutes.selectAll();
    QTest::keyClick(&minutes, Qt::Key_Delete);
    // Clearing the box stores an empty string, not kMissing.
    EXPECT_EQ(Stored(QStringLiteral("txtMins")), QString());
    QTest::keyClick(&minutes, Qt::Key_1);
    EXPECT_EQ(Stored(QStringLiteral("txtMins")), QStringLiteral("1"));
    QTest::keyClick(&minutes, Qt::Key_5);
    EXPECT_EQ(Stored(QStringLiteral("txtMins")), QStringLiteral("15"));
    QTest::keyClicks(&minutes, QStringLiteral("x"));
    // The non-digit "x" is kept, so "15x" is stored.
    EXPECT_EQ(Stored(QStringLiteral("txtMins")), QStringLiteral("15x"));
    minutes.setText(QStringLiteral("7")); // from code: the same handler
    EXPECT_EQ(Stored(QStringLiteral("txtMins")), QStringLiteral("7"));
}

TEST_F(Options, StartBackupAutomaticallyStoresTrueOnlyWhenTicked) {
    CheckBox& box = *window_->Check1;
    QTest::mouseClick(&box, Qt::LeftButton);
    // This box writes to the config under "auto" rather than to the window's own fields.
    EXPECT_EQ(StoredConfig(QStringLiteral("auto")), QStringLiteral("true"));
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(StoredConfig(QStringLiteral("auto")), QStringLiteral("false"));
    ASSERT_TRUE(box.setValue(2));
    // Greyed stores "false": only a value of 1 stores "true".
    EXPECT_EQ(StoredConfig(QStringLiteral("auto")), QStringLiteral("false"));
    // Nothing of it lands among the window's fields.
    EXPECT_EQ(Stored(QStringLiteral("Check1")), kMissing);
}

TEST_F(Options, StartWithLoginStoresItsValueAndMovesTheEntry) {
    CheckBox& box = *window_->chkStartwithWindows;
    const QString config = platform::UserConfigFolder();
    // The entry's file name is AutoStartValueName() with ".desktop" added.
    const QString name =
        QString::fromStdString(platform::AutoStartValueName()) + QLatin1String(".desktop");
    const QString active = config + QLatin1String("/autostart/") + name;
    // Unticking parks the entry in the sibling folder "autostart-" instead of deleting it.
    const QString parked = config + QLatin1String("/autostart-/") + name;
    // The parked folder is created before any click.
    ASSERT_TRUE(QDir().mkpath(config + QLatin1String("/autostart-")));

    QTest::mouseClick(&box, Qt::LeftButton);
    // The value is stored under the "start" group with the key "autoboot".
    EXPECT_EQ(StoredIn(QStringLiteral("start"), QStringLiteral("autoboot")), QStringLiteral("1"));
    // The entry must name AutoStartPath(), encoded the way file names are encoded on the local
    // system.
    EXPECT_TRUE(ReadAll(active).contains(
        QFile::encodeName(QString::fromStdString(platform::AutoStartPath()))));
    EXPECT_FALSE(QFile::exists(parked));

    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(StoredIn(QStringLiteral("start"), QStringLiteral("autoboot")), QStringLiteral("0"));
    // After unticking, the entry has moved: it is gone from autostart and present in the parked
    // folder with the same content.
    EXPECT_FALSE(QFile::exists(active));
    EXPECT_TRUE(ReadAll(parked).contains(
        QFile::encodeName(QString::fromStdString(platform::AutoStartPath()))));

    // Greyed: stored, and the entry stays where it is.
    ASSERT_TRUE(box.setValue(2));
    EXPECT_EQ(StoredIn(QStringLiteral("start"), QStringLiteral("autoboot")), QStringLiteral("2"));
    EXPECT_FALSE(QFile::exists(active));
    EXPECT_TRUE(QFile::exists(parked));
}

} // namespace
