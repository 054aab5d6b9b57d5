// The About box's System Info button: reading the two registry values through the
// file-backed view, and starting what they name without a shell.
#include "FormsTestSupport.h"

#include "forms/frmAbout.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QTest>

using formstest::FormsTest;
using formstest::ScopedEnv;
using platform::registry::kLocalMachine;

namespace {

const QString kUnavailable = QStringLiteral("System Information Is Unavailable At This Time");

class SysInfo : public FormsTest {
  protected:
    // Makes `content` the registry the view reads.
    void useRegistry(const QString& content) {
        const QString path = root() + QLatin1String("/registry.reg");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("Windows Registry Editor Version 5.00\r\n\r\n");
        file.write(content.toUtf8());
        file.close();
        env_.emplace(platform::registry::kFileVariable, QFile::encodeName(path).toStdString());
    }

    // A program that writes its arguments, one a line, into `marker`.
    QString makeTool(const QString& path, const QString& marker) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + QFile::encodeName(marker) + "\"\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
        return path;
    }

    static QString RegText(const QString& text) {
        QString escaped = text;
        return escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    }

    static bool Appears(const QString& path) {
        // The tool runs detached, so its mark shows up a moment later.
        return QTest::qWaitFor([&] { return QFileInfo(path).size() > 0; }, 5000);
    }

    std::optional<ScopedEnv> env_;
};

const char kMsinfoKey[] = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
const char kLocationKey[] = "SOFTWARE\\Microsoft\\Shared Tools Location";

TEST_F(SysInfo, GetKeyValueReadsEachTypeAsItsOwnRuleSays) {
    useRegistry(QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Test]\r\n"
                               "\"Text\"=\"C:\\\\Program Files\\\\tool.exe\"\r\n"
                               "\"NoNul\"=hex(1):41,42,43\r\n"
                               "\"One\"=dword:00000001\r\n"
                               "\"Mixed\"=dword:01020304\r\n"
                               "\"Bytes\"=hex:01,02\r\n"
                               "\"Expand\"=hex(2):25,00\r\n"));
    const struct {
        const char* value;
        const char* before;
        const char* after;
    } cases[] = {
        {"Text", "", "C:\\Program Files\\tool.exe"},  // the terminating NUL is dropped
        {"text", "x", "C:\\Program Files\\tool.exe"}, // names without letter case
        {"NoNul", "", "ABC"},                         // stored without NUL: all characters kept
        // A double word: its last byte is 0 and dropped like a NUL, the rest read from the
        // last byte to the first, each in hex without a leading zero, then as a number.
        {"One", "", "1"},
        {"Mixed", "", "4660"}, // bytes 04 03 02 01 -> "1" "2" "3" "4" -> 0x1234
        {"One", "1", "4097"},  // appended to what the variable held: "1" "001" -> 0x1001
        {"Bytes", "kept", "kept"},
        {"Expand", "kept", "kept"}, // any other type leaves the variable alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::string value = c.before;
        EXPECT_TRUE(frmAbout::GetKeyValue(kLocalMachine, "software\\TEST", c.value, value));
        EXPECT_EQ(value, c.after);
    }
}

TEST_F(SysInfo, GetKeyValueFailsOnMissingKeyMissingValueAndOversizedValue) {
    useRegistry(QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Test]\r\n"
                               "\"Fits\"=\"%1\"\r\n"
                               "\"TooBig\"=\"%2\"\r\n")
                    .arg(QString(1023, u'a'), QString(1024, u'b')));
    std::string value = "old";
    EXPECT_TRUE(frmAbout::GetKeyValue(kLocalMachine, "Software\\Test", "Fits", value));
    EXPECT_EQ(value, std::string(1023, 'a')); // 1024 bytes with its NUL

    const struct {
        const char* key;
        const char* value;
    } failures[] = {
        {"Software\\Missing", "Fits"},
        {"Software\\Test", "Missing"},
        {"Software\\Test", "TooBig"}, // 1025 bytes do not fit the 1024-byte buffer
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.value);
        value = "old";
        EXPECT_FALSE(frmAbout::GetKeyValue(kLocalMachine, f.key, f.value, value));
        EXPECT_EQ(value, "");
    }
    value = "old";
    EXPECT_FALSE(
        frmAbout::GetKeyValue(platform::registry::kCurrentUser, "Software\\Test", "Fits", value));
}

TEST_F(SysInfo, AValueOfNoBytesIsAnError) {
    useRegistry(QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Test]\r\n\"Empty\"=hex(1):\r\n"));
    std::string value = "old";
    EXPECT_THROW(frmAbout::GetKeyValue(kLocalMachine, "Software\\Test", "Empty", value),
                 frmAbout::EmptyValue);
    EXPECT_EQ(value, "old");
}

TEST_F(SysInfo, WithoutARegistryFileTheButtonShowsItsMessage) {
    ScopedEnv none(platform::registry::kFileVariable, "");
    frmAbout::StartSysInfo(channel_);
    EXPECT_EQ(messages_, QStringList{kUnavailable});
}

TEST_F(SysInfo, StartsTheProgramNamedByPathWithoutAShell) {
    const QString marker = root() + QLatin1String("/started");
    const QString shellMarker = root() + QLatin1String("/shell-ran");
    const QString tool = makeTool(root() + QLatin1String("/tools dir/msinfo"), marker);
    // Quoted because of the blank; the rest would be a second command to a shell.
    useRegistry(
        QStringLiteral("[HKEY_LOCAL_MACHINE\\%1]\r\n\"PATH\"=\"%2\"\r\n")
            .arg(QLatin1String(kMsinfoKey),
                 RegText(QStringLiteral("\"%1\" /report ; touch %2").arg(tool, shellMarker))));
    frmAbout::StartSysInfo(channel_);
    ASSERT_TRUE(Appears(marker));
    EXPECT_TRUE(messages_.isEmpty());
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(started.readAll(), "/report\n;\ntouch\n" + QFile::encodeName(shellMarker) + "\n");
    EXPECT_FALSE(QFileInfo::exists(shellMarker));
}

TEST_F(SysInfo, AnUnquotedPathWithBlanksStillStarts) {
    const QString marker = root() + QLatin1String("/started");
    const QString tool = makeTool(root() + QLatin1String("/Program Files/msinfo"), marker);
    useRegistry(QStringLiteral("[HKEY_LOCAL_MACHINE\\%1]\r\n\"PATH\"=\"%2\"\r\n")
                    .arg(QLatin1String(kMsinfoKey), RegText(tool)));
    frmAbout::StartSysInfo(channel_);
    EXPECT_TRUE(Appears(marker));
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(SysInfo, FallsBackToTheToolInTheLocationFolder) {
    const QString marker = root() + QLatin1String("/started");
    const QString folder = root() + QLatin1String("/msinfo folder");
    makeTool(folder + QLatin1String("/MSINFO32.EXE"), marker);
    useRegistry(QStringLiteral("[HKEY_LOCAL_MACHINE\\%1]\r\n\"MSINFO\"=\"%2\"\r\n")
                    .arg(QLatin1String(kLocationKey), RegText(folder)));
    frmAbout::StartSysInfo(channel_);
    EXPECT_TRUE(Appears(marker));
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(SysInfo, EveryFailureEndsInTheOneMessage) {
    const QString marker = root() + QLatin1String("/started");
    const QString folder = root() + QLatin1String("/location");
    makeTool(folder + QLatin1String("/MSINFO32.EXE"), marker);
    const QString emptyFolder = makeFolder(QStringLiteral("empty"));
    const QString location = QStringLiteral("[HKEY_LOCAL_MACHINE\\%1]\r\n\"MSINFO\"=\"%2\"\r\n")
                                 .arg(QLatin1String(kLocationKey), RegText(folder));
    const auto path = [](const QString& data) {
        return QStringLiteral("[HKEY_LOCAL_MACHINE\\%1]\r\n\"PATH\"=%2\r\n")
            .arg(QLatin1String(kMsinfoKey), data);
    };
    const struct {
        const char* why;
        QString registry;
    } cases[] = {
        // A PATH that is found ends the search even when it cannot start anything.
        {"empty PATH", path(QStringLiteral("\"\"")) + location},
        {"PATH of another type", path(QStringLiteral("hex:41,42")) + location},
        {"PATH of no bytes", path(QStringLiteral("hex(1):")) + location},
        {"PATH naming nothing", path(QStringLiteral("\"%1\"").arg(RegText(root() + "/nothing")))},
        {"PATH too long", path(QStringLiteral("\"%1\"").arg(QString(1100, u'x')))},
        {"location without the tool",
         QStringLiteral("[HKEY_LOCAL_MACHINE\\%1]\r\n\"MSINFO\"=\"%2\"\r\n")
             .arg(QLatin1String(kLocationKey), RegText(emptyFolder))},
        {"no entries", QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        messages_.clear();
        useRegistry(c.registry);
        frmAbout::StartSysInfo(channel_);
        EXPECT_EQ(messages_, QStringList{kUnavailable});
    }
    QTest::qWait(200);
    EXPECT_FALSE(QFileInfo::exists(marker)); // the second entry was never used
}

} // namespace
