/*
 * Tests for FileControl's stored settings, each run in a temporary config home. Values go in and
 * out through FileControl, and GetSettingFromDisk shows where each value landed. Control values
 * are kept under the executable's base name, section "Settings", keyed by object name, and the
 * start flags sit in section "start". The auto-start-backup flag alone sits under the fixed name
 * "pellmora", so a probe copied under two names keeps only that entry.
 */
#include "TestSupport.h"

#include "platform/linux/ProgramInfo.h"
#include "platform/linux/SettingsStore.h"
#include "system/FileControl.h"

#include <QObject>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

struct Control {
    // FileControl picks the key from the object's name, so the name is all a control needs here.
    explicit Control(const QString& name) { object.setObjectName(name); }
    QObject object;
};

TEST(FileControl, NothingStoredYetGivesTheDefaults) {
    TempConfigHome home;
    for (const QString name : {"txtSource", "txtDestination", "chkFolderChange"})
        EXPECT_EQ(FileControl::LoadControlSetting(Control(name).object), "") << name.toStdString();
    EXPECT_EQ(FileControl::ReadHideFlag(), "0");
    EXPECT_EQ(FileControl::ReadAutoBoot(), "0");
    EXPECT_EQ(FileControl::ReadAutoStartBackup(), "");
    // Reading missing settings must not create any file or folder.
    EXPECT_EQ(ListTree(home.config()), QStringList()); // reading creates nothing
}

TEST(FileControl, EntriesRoundTripUnderTheirOwnNames) {
    TempConfigHome home;
    const Control source("txtSource"), destination("txtDestination"),
        folderChange("chkFolderChange"), mins("txtMins");
    FileControl::SaveControlSetting(source.object, "/home/me/My Documents");
    FileControl::SaveControlSetting(destination.object, "/media/backup");
    FileControl::SaveControlSetting(folderChange.object, "1");
    FileControl::SaveControlSetting(mins.object, "15");
    FileControl::SaveHideFlag();
    FileControl::SaveAutoBoot(2);
    FileControl::SaveAutoStartBackup(true);

    EXPECT_EQ(FileControl::LoadControlSetting(source.object), "/home/me/My Documents");
    EXPECT_EQ(FileControl::LoadControlSetting(destination.object), "/media/backup");
    EXPECT_EQ(FileControl::LoadControlSetting(folderChange.object), "1");
    EXPECT_EQ(FileControl::ReadHideFlag(), "1");
    EXPECT_EQ(FileControl::ReadAutoBoot(), "2");
    EXPECT_EQ(FileControl::ReadAutoStartBackup(), "true");

    // Where each entry lives, as the next run and other tools look for it.
    const QString base = platform::ExecutableBaseName();
    const auto stored = [](const QString& app, const QString& section, const QString& key) {
        return GetSettingFromDisk(app, section, key, "<missing>");
    };
    EXPECT_EQ(stored(base, "Settings", "txtSource"), "/home/me/My Documents");
    EXPECT_EQ(stored(base, "Settings", "txtDestination"), "/media/backup");
    EXPECT_EQ(stored(base, "Settings", "chkFolderChange"), "1");
    EXPECT_EQ(stored(base, "Settings", "txtMins"), "15");
    EXPECT_EQ(stored(base, "start", "hide"), "1");
    EXPECT_EQ(stored(base, "start", "autoBoot"), "2");
    EXPECT_EQ(stored("pellmora", "config", "auto"), "true");
    // The flag must not also be written under the executable's own name.
    EXPECT_EQ(stored(base, "config", "auto"), "<missing>");

    FileControl::SaveAutoStartBackup(false);
    EXPECT_EQ(FileControl::ReadAutoStartBackup(), "false");

    // An emptied field (a cancelled picker) is stored and restored as empty.
    FileControl::SaveControlSetting(source.object, "");
    // An empty value is really stored, which sets it apart from the "<missing>" fallback.
    EXPECT_EQ(stored(base, "Settings", "txtSource"), "");
    EXPECT_EQ(FileControl::LoadControlSetting(source.object), "");
}

TEST(FileControl, ControlWithoutANameStoresNothingAndLoadsEmpty) {
    TempConfigHome home;
    const Control unnamed("");
    FileControl::SaveControlSetting(unnamed.object, "lost");
    EXPECT_EQ(FileControl::LoadControlSetting(unnamed.object), "");
    // Nothing at all may be written for a control without a name.
    EXPECT_EQ(ListTree(home.config()), QStringList());
}

// A real copy of a program under two names: the probe saves and then ends at once, as
// Exit does, so its entries must already be on disk.
TEST(FileControl, RenamedExecutableOnlyKeepsTheConfigEntry) {
    TempConfigHome home;
    const QString original = CopyProbeAs(home.root() + "/bin", "pellmora");
    ASSERT_EQ(RunProgram(original, {"save", "/home/me/My Documents"}).exitCode, 0);

    const ProbeRun sameName = RunProgram(original, {"load"});
    // Loading through the same copy shows the saved path and the other three values.
    EXPECT_EQ(sameName.lines, QStringList({"/home/me/My Documents", "1", "1", "true"}));

    const QString renamed = CopyProbeAs(home.root() + "/bin", "pellmora-old");
    const ProbeRun otherName = RunProgram(renamed, {"load"});
    // The renamed copy gets the "" and "0" defaults from the first test, and only "true" carries
    // over, because that entry is stored under the fixed name.
    EXPECT_EQ(otherName.lines, QStringList({"", "0", "0", "true"}));
}

} // namespace
