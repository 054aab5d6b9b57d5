#include "TestSupport.h"

#include "platform/SettingsStore.h"
#include "platform/linux/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace testsupport;
using platform::SettingsFilePath;

namespace {

// The store's own calls, given the Qt texts these checks compare with, in UTF-8.
bool SaveSetting(const QString& application, const QString& section, const QString& key,
                 const QString& text) {
    return platform::SaveSetting(application.toStdString(), section.toStdString(),
                                 key.toStdString(), text.toStdString());
}

QString GetSetting(const QString& application, const QString& section, const QString& key,
                   const QString& defaultText) {
    return QString::fromStdString(platform::GetSetting(application.toStdString(),
                                                       section.toStdString(), key.toStdString(),
                                                       defaultText.toStdString()));
}

TEST(SettingsStore, NamesAreOneEntryWhateverTheirLetterCase) {
    TempConfigHome home;
    ASSERT_TRUE(SaveSetting("MyApp", "start", "autoBoot", "1"));
    EXPECT_EQ(GetSetting("myapp", "start", "autoboot", "0"), "1");
    EXPECT_EQ(GetSetting("MYAPP", "START", "AUTOBOOT", "0"), "1");

    // Saving under another spelling replaces the entry rather than adding a second one.
    ASSERT_TRUE(SaveSetting("myapp", "Start", "AutoBoot", "2"));
    EXPECT_EQ(GetSetting("MyApp", "start", "autoBoot", "0"), "2");
    EXPECT_EQ(ReadFile(home.config() + "/pellmora/myapp.ini"), "[start]\nautoboot=2\n");
}

// Other tools and later versions read these files: the layout is part of the product.
TEST(SettingsStore, FileLayoutIsOneLowerCaseIniFilePerApplication) {
    TempConfigHome home;
    EXPECT_EQ(SettingsFilePath("Pellmora"), home.config() + "/pellmora/pellmora.ini");
    ASSERT_TRUE(SaveSetting("Backup", "Settings", "txtSource", "/home/me/Documents"));
    ASSERT_TRUE(SaveSetting("Backup", "start", "hide", "1"));
    ASSERT_TRUE(SaveSetting("pellmora", "config", "auto", "true"));
    EXPECT_EQ(ReadFile(home.config() + "/pellmora/backup.ini"),
              "[settings]\ntxtsource=/home/me/Documents\n\n[start]\nhide=1\n");
    EXPECT_EQ(ReadFile(home.config() + "/pellmora/pellmora.ini"), "[config]\nauto=true\n");
    EXPECT_EQ(ListTree(home.config()),
              QStringList({"pellmora", "pellmora/backup.ini", "pellmora/pellmora.ini"}));

    // And a file another tool wrote in that layout is read.
    WriteFile(home.config() + "/pellmora/other.ini",
              "[start]\r\nhide = 1\r\n[settings]\r\ntxtsource=/media/Photos, 2020\r\n");
    EXPECT_EQ(GetSetting("Other", "Start", "Hide", "0"), "1");
    EXPECT_EQ(GetSetting("Other", "Settings", "txtSource", ""), "/media/Photos, 2020");

    // Names written by hand keep their letter case in the file and are still found.
    WriteFile(home.config() + "/pellmora/hand.ini",
              "[Config]\nfullWalkMinutes=15\nkeepVersionsDays=0\n");
    EXPECT_EQ(GetSetting("hand", "config", "fullWalkMinutes", ""), "15");
    EXPECT_EQ(GetSetting("hand", "config", "keepversionsdays", "30"), "0");
}

TEST(SettingsStore, TextsComeBackExactlyInTheNextRun) {
    TempConfigHome home;
    const QStringList texts = {
        "",
        "  leading and trailing  ",
        "/path/with, commas,and,more",
        "\"quoted\" and 'single'",
        "semi;colon = equals # hash",
        "@Variant(not a variant)",
        "back\\slash\\\\double",
        "two\nlines\r\nand a tab\t",
        QString::fromUtf8("ünïcödé ✓ 日本"),
        "[not a section]",
        "%00 percent",
    };
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString key = QStringLiteral("key%1").arg(i);
        ASSERT_TRUE(SaveSetting("app", "section", key, texts[i])) << i;
        // A non-empty default shows that a stored empty text is not taken for a missing one.
        EXPECT_EQ(GetSettingFromDisk("app", "section", key, "DEFAULT"), texts[i]) << i;
    }
    EXPECT_EQ(GetSettingFromDisk("app", "section", "missing", "DEFAULT"), "DEFAULT");
}

TEST(SettingsStore, EveryReadSeesTheLastSave) {
    // Same size, saved within the same millisecond: a reader that only looks at size and
    // time would miss the change. Only a file system in memory is fast enough for that.
    const QString fast = QStringLiteral("/dev/shm");
    TempConfigHome home(QFileInfo(fast).isWritable() ? fast : QDir::tempPath());
    for (int i = 0; i < 200; ++i) {
        const QString text = i % 2 ? "odd" : "eve";
        ASSERT_TRUE(SaveSetting("app", "s", "k", text));
        ASSERT_EQ(GetSetting("app", "s", "k", ""), text) << i;
    }
}

TEST(SettingsStore, ProgramsSavingAtOnceLoseNoEntry) {
    TempConfigHome home;
    // Enough writers that some wait behind several others for the file's lock.
    constexpr int kWriters = 8;
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int i = 0; i < kWriters; ++i) {
        writers.push_back(std::make_unique<QProcess>());
        writers.back()->start(ProbePath(), {"set", "app", "s", QString("key%1").arg(i), "5"});
    }
    for (auto& writer : writers) {
        ASSERT_TRUE(writer->waitForFinished(30000));
        EXPECT_EQ(writer->exitCode(), 0);
    }
    for (int i = 0; i < kWriters; ++i)
        EXPECT_EQ(GetSettingFromDisk("app", "s", QString("key%1").arg(i), "lost"), "4") << i;
}

TEST(SettingsStore, LocationFollowsTheEnvironmentAtEveryCall) {
    TempConfigHome first;
    ASSERT_TRUE(SaveSetting("app", "s", "k", "first"));
    {
        TempConfigHome second;
        EXPECT_EQ(GetSetting("app", "s", "k", "none"), "none");
        ASSERT_TRUE(SaveSetting("app", "s", "k", "second"));
        EXPECT_TRUE(QFile::exists(second.config() + "/pellmora/app.ini"));

        // Without the variable the store lives under ~/.config.
        qunsetenv("XDG_CONFIG_HOME");
        ASSERT_TRUE(SaveSetting("app", "s", "k", "home"));
        EXPECT_EQ(ReadFile(second.home() + "/.config/pellmora/app.ini"), "[s]\nk=home\n");
    }
    EXPECT_EQ(GetSetting("app", "s", "k", "none"), "first");
}

TEST(SettingsStore, NamesThatWouldLeaveTheFolderAreRefused) {
    TempConfigHome home;
    for (const QString application : {"", ".", "..", "../escape", "a/b", "a\\b"}) {
        EXPECT_FALSE(SaveSetting(application, "s", "k", "v")) << application.toStdString();
        EXPECT_EQ(GetSetting(application, "s", "k", "default"), "default");
    }
    EXPECT_FALSE(SaveSetting("app", "", "k", "v"));
    EXPECT_FALSE(SaveSetting("app", "s", "", "v"));
    EXPECT_EQ(ListTree(home.root()), QStringList({"home"}));
}

TEST(SettingsStore, DamagedFileKeepsEveryEntryThatCanBeRead) {
    TempConfigHome home;
    const QString file = home.config() + "/pellmora/app.ini";
    QByteArray damaged("[settings]\n"
                       "txtsource=/keep/me\n"
                       "a line without an equals sign\n"
                       "\x01\xff\xfe binary garbage\n");
    damaged += QByteArray("\0\0\0", 3);
    damaged += "\n[start\n" // no closing bracket
               "autoboot=1\n"
               "hide=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x10garbage)\n";
    WriteFile(file, damaged);

    EXPECT_EQ(GetSetting("app", "settings", "txtsource", ""), "/keep/me");
    EXPECT_EQ(GetSetting("app", "start", "autoboot", "0"), "1");
    EXPECT_EQ(GetSetting("app", "start", "hide", "0"), "0");

    SaveSetting("app", "settings", "txtdestination", "/new");
    EXPECT_EQ(GetSettingFromDisk("app", "settings", "txtsource", ""), "/keep/me");
    EXPECT_EQ(GetSettingFromDisk("app", "start", "autoboot", "0"), "1");
    EXPECT_EQ(GetSettingFromDisk("app", "settings", "txtdestination", ""), "/new");

    // A file that is nothing but noise reads as empty and can be written over.
    WriteFile(file, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xff", 18));
    EXPECT_EQ(GetSetting("app", "settings", "txtsource", "default"), "default");
    SaveSetting("app", "settings", "txtsource", "/again");
    EXPECT_EQ(GetSettingFromDisk("app", "settings", "txtsource", ""), "/again");
}

// Root ignores permission bits, so each case blocks the write in a way root cannot pass.
struct UnwritableCase {
    const char* name;
    bool storedBefore; // an entry was saved while the file could still be written
    std::function<std::unique_ptr<FileSizeLimit>(const QString& config)> block;
};

const UnwritableCase kUnwritable[] = {
    {"settings file is a folder", false,
     [](const QString& config) {
         QDir().mkpath(config + "/pellmora/app.ini");
         return nullptr;
     }},
    {"settings folder is a file", false,
     [](const QString& config) {
         WriteFile(config + "/pellmora", "not a folder");
         return nullptr;
     }},
    {"disk full", true, [](const QString&) { return std::make_unique<FileSizeLimit>(1024); }},
};

TEST(SettingsStore, UnwritableFileLosesNothing) {
    for (const UnwritableCase& c : kUnwritable) {
        SCOPED_TRACE(c.name);
        TempConfigHome home;
        if (c.storedBefore) {
            ASSERT_TRUE(SaveSetting("app", "settings", "txtsource", "/keep/me"));
        }
        auto blocked = c.block(home.config());
        const QStringList treeBefore = ListTree(home.root());
        const QByteArray fileBefore = ReadFile(home.config() + "/pellmora/app.ini");

        // Larger than the disk takes, and written before the entry already there.
        const bool saved = SaveSetting("app", "settings", "txtdestination", QString(1500, 'x'));
        blocked.reset();

        EXPECT_FALSE(saved);
        EXPECT_EQ(ListTree(home.root()), treeBefore); // no stray draft or lock file
        EXPECT_EQ(ReadFile(home.config() + "/pellmora/app.ini"), fileBefore);
        EXPECT_EQ(GetSettingFromDisk("app", "settings", "txtsource", "none"),
                  c.storedBefore ? "/keep/me" : "none");
        EXPECT_EQ(GetSettingFromDisk("app", "settings", "txtdestination", "none"), "none");
    }
}

} // namespace
