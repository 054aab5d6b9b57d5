/*
 * Checks controller::StoredSettings against the platform settings store, each test under its own
 * TempConfigHome so entries land in a fresh configuration folder. Several checks read through
 * GetSettingFromDisk, which runs a separate probe process, so a value passes only if it reached
 * the file. Control entries sit in section "Settings" of the file named after the executable's
 * base name, and hide and autoBoot sit in "start". The auto-start-backup flag lives under
 * application "pellmora", whatever the executable is called. The last test runs copies of the
 * probe under two names to show which entries follow a renamed executable.
 */
#include "TestSupport.h"

#include "controller/StoredSettings.h"
#include "platform/Program.h"
#include "platform/SettingsStore.h"
#include "platform/linux/ProgramInfo.h"

#include <gtest/gtest.h>

using namespace testsupport;
using controller::Control;

namespace {

TEST(StoredSettings, NothingStoredYetGivesTheDefaults) {
    TempConfigHome home;
    controller::StoredSettings settings;
    for (const Control control :
         {Control::txtSource, Control::txtDestination, Control::chkFolderChange})
        EXPECT_EQ(settings.LoadControlSetting(control), "") << ControlName(control);
    // The hide and auto-boot flags default to "0", but the auto-start-backup flag defaults to
    // empty text.
    EXPECT_EQ(settings.ReadHideFlag(), "0");
    EXPECT_EQ(settings.ReadAutoBoot(), "0");
    EXPECT_EQ(settings.ReadAutoStartBackup(), "");
    // An empty tree means loads with nothing stored created neither the folder nor a file.
    EXPECT_EQ(ListTree(home.config()), QStringList()); // reading creates nothing
}

TEST(StoredSettings, EntriesRoundTripUnderTheirOwnNames) {
    TempConfigHome home;
    controller::StoredSettings settings;
    settings.SaveControlSetting(Control::txtSource, "/home/me/My Documents");
    settings.SaveControlSetting(Control::txtDestination, "/media/backup");
    settings.SaveControlSetting(Control::chkFolderChange, "1");
    settings.SaveControlSetting(Control::txtMins, "15");
    // SaveHideFlag takes no value; what it stores reads back as "1".
    settings.SaveHideFlag();
    settings.SaveAutoBoot(2);
    settings.SaveAutoStartBackup(true);

    EXPECT_EQ(settings.LoadControlSetting(Control::txtSource), "/home/me/My Documents");
    EXPECT_EQ(settings.LoadControlSetting(Control::txtDestination), "/media/backup");
    EXPECT_EQ(settings.LoadControlSetting(Control::chkFolderChange), "1");
    EXPECT_EQ(settings.ReadHideFlag(), "1");
    EXPECT_EQ(settings.ReadAutoBoot(), "2");
    EXPECT_EQ(settings.ReadAutoStartBackup(), "true");

    // Where each entry lives, as the next run and other tools look for it.
    const QString base = platform::ExecutableBaseName();
    // The "<missing>" default tells a stored empty entry apart from an absent one.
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
    // The backup flag is not also written under the executable's own name.
    EXPECT_EQ(stored(base, "config", "auto"), "<missing>");

    settings.SaveAutoStartBackup(false);
    EXPECT_EQ(settings.ReadAutoStartBackup(), "false");

    // An emptied field (a cancelled picker) is stored and restored as empty.
    settings.SaveControlSetting(Control::txtSource, "");
    // The emptied field reads as "" rather than "<missing>", so an empty entry is written, not
    // removed.
    EXPECT_EQ(stored(base, "Settings", "txtSource"), "");
    EXPECT_EQ(settings.LoadControlSetting(Control::txtSource), "");
}

TEST(StoredSettings, AnEntryWithoutANameStoresNothingAndLoadsEmpty) {
    TempConfigHome home;
    // An empty key is refused, and the check below shows nothing was created on disk.
    EXPECT_FALSE(platform::SaveSetting(platform::program::BaseName(), "Settings", "", "lost"));
    EXPECT_EQ(platform::GetSetting(platform::program::BaseName(), "Settings", "", ""), "");
    EXPECT_EQ(ListTree(home.config()), QStringList());
}

// A real copy of a program under two names: the probe saves and then ends at once, as
// Exit does, so its entries must already be on disk.
TEST(StoredSettings, RenamedExecutableOnlyKeepsTheConfigEntry) {
    TempConfigHome home;
    const QString original = CopyProbeAs(home.root() + "/bin", "pellmora");
    // The save command stores the text, the hide flag, auto-boot 1 and the backup flag, then ends
    // at once through _Exit.
    ASSERT_EQ(RunProgram(original, {"save", "/home/me/My Documents"}).exitCode, 0);

    const ProbeRun sameName = RunProgram(original, {"load"});
    // The lines come in load's order: source text, hide flag, auto-boot value, backup flag.
    EXPECT_EQ(sameName.lines, QStringList({"/home/me/My Documents", "1", "1", "true"}));

    const QString renamed = CopyProbeAs(home.root() + "/bin", "pellmora-old");
    const ProbeRun otherName = RunProgram(renamed, {"load"});
    // The renamed copy reads its own empty file and gets the defaults "", "0" and "0". Only "true"
    // carries over, from the shared "pellmora" entry.
    EXPECT_EQ(otherName.lines, QStringList({"", "0", "0", "true"}));
}

} // namespace
