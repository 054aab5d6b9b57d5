// The Qt-free declarations reach the same store and the same start-with-login entry as
// the Qt ones, with UTF-8 texts.
#include "TestSupport.h"

#include "platform/AutoStart.h"
#include "platform/Program.h"
#include "platform/SettingsStore.h"
#include "platform/linux/ProgramInfo.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

namespace {

// The UTF-8 folder text is saved through the std::string API and read back in another process
// under differently cased names. This shows that names match whatever their case and that the
// bytes decode to the same text.
TEST(Utf8Services, SettingsAreTheSameEntriesAsTheQtOnes) {
    TempConfigHome home;
    const std::string folder = "/home/jürgen/Fotos ✓";
    ASSERT_TRUE(platform::SaveSetting(std::string("Backup"), "Settings", "txtSource", folder));
    EXPECT_EQ(GetSettingFromDisk("backup", "settings", "TXTSOURCE", "missing"),
              QString::fromUtf8(folder));
    EXPECT_EQ(platform::GetSetting(std::string("BACKUP"), "settings", "txtsource", "missing"),
              folder);
    // Entries never saved return the default passed in.
    EXPECT_EQ(platform::GetSetting(std::string("Backup"), "Settings", "txtDestination", ""), "");
    EXPECT_EQ(platform::GetSetting(std::string("Backup"), "start", "hide", "0"), "0");
    // A name that would leave the settings folder is refused, as through the Qt API.
    EXPECT_FALSE(platform::SaveSetting(std::string("../x"), "start", "hide", "1"));
}

TEST(Utf8Services, AutoStartMovesTheSameEntry) {
    TempConfigHome home;
    // The parked "autostart-" folder is made first; disabling must move the entry there, since the
    // file is expected in it afterwards.
    ASSERT_TRUE(QDir().mkpath(home.config() + "/autostart-"));
    const QString active = home.config() + "/autostart/späť.desktop";
    const QString parked = home.config() + "/autostart-/späť.desktop";

    // The entry name "späť" gives the file name späť.desktop, and the file must hold the program
    // path.
    platform::EnableAutoStart("/opt/späť/späť", "späť");
    EXPECT_TRUE(QFile::exists(active));
    EXPECT_TRUE(ReadFile(active).contains("/opt/späť/späť"));
    platform::DisableAutoStart("/opt/späť/späť", "späť");
    EXPECT_FALSE(QFile::exists(active));
    EXPECT_TRUE(QFile::exists(parked));
}

TEST(Utf8Services, ProgramNamesMatchTheQtOnes) {
    EXPECT_EQ(platform::program::BaseName(), platform::ExecutableBaseName().toStdString());
    EXPECT_EQ(platform::program::Folder(), platform::ProgramFolder().toStdString());
    // The test binary runs as system_tests, so the value name is that name, and the auto-start
    // path is the program folder joined with it.
    EXPECT_EQ(platform::AutoStartValueName(), "system_tests");
    EXPECT_EQ(platform::AutoStartPath(), platform::program::Folder() + "/system_tests");
}

} // namespace
