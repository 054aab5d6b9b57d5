/*
 * System tests for platform::EnableAutoStart and DisableAutoStart, each run in a temporary config
 * home. Every entry is read back through desktopentry, an independent reader, and compared with
 * the path that was given. Places names the active folder "autostart" and the parking folder
 * "autostart-" beside it. The tests check these behaviours: one entry per name, with the latest
 * path winning; moving entries to the parking folder and back; exact paths for shell-hostile
 * input; refusing paths and names that cannot be stored safely; and keeping a parked entry when a
 * write fails.
 */
#include "DesktopEntryReader.h"
#include "TestSupport.h"

#include "DesktopId.h"
#include "platform/AutoStart.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace testsupport;

namespace {

// The platform's entry, given the texts these checks compare with, in UTF-8.
void EnableAutoStart(const QString& path, const QString& name) {
    platform::EnableAutoStart(path.toStdString(), name.toStdString());
}

void DisableAutoStart(const QString& path, const QString& name) {
    platform::DisableAutoStart(path.toStdString(), name.toStdString());
}

// For example, a config folder "/c" gives "/c/autostart/pellmora.desktop" and
// "/c/autostart-/pellmora.desktop".
struct Places {
    explicit Places(const TempConfigHome& home)
        : active(home.config() + "/autostart"), parking(home.config() + "/autostart-") {}
    QString activeEntry(const QString& name = "pellmora") const {
        return active + "/" + name + ".desktop";
    }
    QString parkedEntry(const QString& name = "pellmora") const {
        return parking + "/" + name + ".desktop";
    }
    QString active;
    QString parking;
};

// Switches the entry of /opt/pellmora/pellmora on and off again, so that it stands parked,
// and gives the parked entry.
QByteArray ParkAnEntry(const Places& places) {
    // A parked entry appears only when the parking folder already exists, so callers create that
    // folder first.
    EnableAutoStart("/opt/pellmora/pellmora", "pellmora");
    DisableAutoStart("/opt/pellmora/pellmora", "pellmora");
    return ReadFile(places.parkedEntry());
}

// The program a desktop would start from the entry at `file`; empty when none is there.
QStringList startedBy(const QString& file) {
    // A missing file gives an empty list, while an unreadable one gives "<unreadable>", so the
    // comparison fails visibly and the test goes on.
    if (!QFile::exists(file))
        return {};
    const auto arguments = desktopentry::ExecArguments(ReadFile(file));
    EXPECT_TRUE(arguments) << "a desktop would not read " << file.toStdString();
    return arguments.value_or(QStringList{"<unreadable>"});
}

TEST(AutoStart, EnablingWritesOneDesktopEntryWithTheLatestPath) {
    TempConfigHome home;
    const Places places(home);
    EnableAutoStart("/opt/old/pellmora", "pellmora");
    EnableAutoStart("/opt/pellmora/pellmora", "pellmora");

    // The second enable replaced the first entry rather than adding a second one.
    EXPECT_EQ(ListTree(home.config()), QStringList({"autostart", "autostart/pellmora.desktop"}));
    const auto group = desktopentry::ReadGroup(ReadFile(places.activeEntry()));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->value("Type"), "Application");
    EXPECT_EQ(group->value("Name"), "Pellmora");
    // Only the key's presence is checked, not its value.
    EXPECT_TRUE(group->contains("X-GNOME-Autostart-Delay"));
    EXPECT_EQ(group->value("Icon"), QString::fromUtf8(product::kAppId));
    EXPECT_EQ(startedBy(places.activeEntry()), QStringList{"/opt/pellmora/pellmora"});

    // Another executable name is another entry beside it.
    EnableAutoStart("/opt/pellmora/pellmora2", "pellmora2");
    EXPECT_EQ(startedBy(places.activeEntry()), QStringList{"/opt/pellmora/pellmora"});
    EXPECT_EQ(startedBy(places.activeEntry("pellmora2")), QStringList{"/opt/pellmora/pellmora2"});
}

TEST(AutoStart, EntryMovesToTheParkingFolderAndBack) {
    TempConfigHome home;
    const Places places(home);
    // The code under test moves entries here only if this folder exists; it does not create it.
    ASSERT_TRUE(QDir().mkpath(places.parking));
    const QString path = "/opt/pellmora/pellmora";

    EnableAutoStart(path, "pellmora");
    DisableAutoStart(path, "pellmora");
    EXPECT_FALSE(QFile::exists(places.activeEntry()));
    EXPECT_EQ(startedBy(places.parkedEntry()), QStringList{path});

    EnableAutoStart(path, "pellmora");
    EXPECT_EQ(startedBy(places.activeEntry()), QStringList{path});
    // Enabling again removes the parked copy, so only one entry is ever left.
    EXPECT_FALSE(QFile::exists(places.parkedEntry()));
}

TEST(AutoStart, WithoutParkingFolderDisablingOnlyRemoves) {
    TempConfigHome home;
    const Places places(home);
    EnableAutoStart("/opt/pellmora/pellmora", "pellmora");
    DisableAutoStart("/opt/pellmora/pellmora", "pellmora");
    // The autostart folder stays in place even though its entry has been removed.
    EXPECT_EQ(ListTree(home.config()), QStringList{"autostart"}); // parking never created

    // Disabling with nothing to remove must neither fail nor create anything, and enabling must
    // still work afterwards.
    DisableAutoStart("/opt/pellmora/pellmora", "pellmora"); // nothing to remove
    EnableAutoStart("/opt/pellmora/pellmora", "pellmora");
    EXPECT_EQ(startedBy(places.activeEntry()), QStringList{"/opt/pellmora/pellmora"});
}

// Paths a shell or a careless quoting would split, expand or run.
const QStringList kNastyPaths = {
    "/opt/My Programs/pellmora",
    "/opt/a\"quote/pellmora",
    "/opt/$HOME and ${PATH}/pellmora",
    "/opt/`touch /tmp/owned`/pellmora",
    "/opt/$(reboot)/pellmora",
    "/opt/back\\slash\\\\two/pellmora",
    "/opt/ends with backslash\\",
    "/opt/single 'quote'/pellmora",
    "/opt/percent %f %U %%/pellmora",
    "/opt/tab\there/new\nline/return\r/pellmora",
    "/opt/;|&<>~*?#()=/pellmora",
    "/opt/ leading and trailing /pellmora ",
    QString::fromUtf8("/opt/ünïcödé ✓/pellmora"),
};

TEST(AutoStart, ExecStartsExactlyTheGivenPath) {
    TempConfigHome home;
    const Places places(home);
    // Every path rewrites the same entry, so each pass checks only the latest write.
    for (const QString& path : kNastyPaths) {
        EnableAutoStart(path, "pellmora");
        EXPECT_EQ(startedBy(places.activeEntry()), QStringList{path}) << path.toStdString();
        // The path a desktop checks before starting the entry is the same one.
        const auto group = desktopentry::ReadGroup(ReadFile(places.activeEntry()));
        ASSERT_TRUE(group) << path.toStdString();
        // TryExec is a plain string value, so it is only unescaped, while Exec also goes through
        // quoting and field codes.
        EXPECT_EQ(desktopentry::UnescapeString(group->value("TryExec")), path)
            << path.toStdString();
    }
}

TEST(AutoStart, PathNoEntryCanHoldStartsNothingAndKeepsTheParkedEntry) {
    TempConfigHome home;
    const Places places(home);
    ASSERT_TRUE(QDir().mkpath(places.parking));
    const QByteArray parked = ParkAnEntry(places);

    for (const QString& path : {QString(), QString("/opt/bell\a/pellmora"),
                                QString("/opt/nul") + QChar(0) + "/pellmora"}) {
        EnableAutoStart(path, "pellmora");
        EXPECT_FALSE(QFile::exists(places.activeEntry()));
        // The parked entry stays byte for byte as it was.
        EXPECT_EQ(ReadFile(places.parkedEntry()), parked);
    }

    // Switching off still switches off, though the path cannot be parked.
    EnableAutoStart("/opt/pellmora/pellmora", "pellmora");
    // The path given here differs from the enabled one and cannot be stored, yet the active entry
    // is still removed.
    DisableAutoStart("/opt/bell\a/pellmora", "pellmora");
    EXPECT_FALSE(QFile::exists(places.activeEntry()));
}

TEST(AutoStart, FailedWriteKeepsTheParkedEntry) {
    // `block` sets up the failure and may return a limit object, which is held only until
    // EnableAutoStart returns; the filesystem-shape cases return nullptr.
    const struct {
        const char* name;
        std::function<std::unique_ptr<FileSizeLimit>(const Places&)> block;
    } cases[] = {
        {"autostart is a file",
         [](const Places& p) {
             // With a regular file where the autostart folder should be, the entry cannot be
             // created.
             QDir(p.active).removeRecursively();
             WriteFile(p.active, "not a folder");
             return nullptr;
         }},
        {"entry is a folder",
         [](const Places& p) {
             QDir().mkpath(p.activeEntry());
             return nullptr;
         }},
        {"disk full", [](const Places&) { return std::make_unique<FileSizeLimit>(64); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh home, so no block carries over to the next.
        TempConfigHome home;
        const Places places(home);
        ASSERT_TRUE(QDir().mkpath(places.parking));
        const QByteArray parked = ParkAnEntry(places);
        auto blocked = c.block(places);
        EnableAutoStart("/opt/pellmora/pellmora", "pellmora");
        // The limit is released before the checks, so it cannot affect the reads.
        blocked.reset();

        EXPECT_EQ(ReadFile(places.parkedEntry()), parked);
        // The check uses isFile because in the folder case the path still exists, as a directory.
        EXPECT_FALSE(QFileInfo(places.activeEntry()).isFile());
    }
}

TEST(AutoStart, NamesThatWouldLeaveTheFolderAreRefused) {
    TempConfigHome home;
    for (const QString name : {"", ".", "..", "../../escape", "a/b"}) {
        EnableAutoStart("/opt/pellmora/pellmora", name);
        DisableAutoStart("/opt/pellmora/pellmora", name);
    }
    // The whole test root holds only "home", so no file or folder was made inside the config
    // folder or outside it.
    EXPECT_EQ(ListTree(home.root()), QStringList{"home"});
}

TEST(AutoStart, PathAndNameComeFromTheRunningExecutable) {
    TempConfigHome home;
    const Places places(home);
    // A space and a "$" in the folder check that the executable's own path is passed through
    // without splitting or expansion.
    const QString folder = home.root() + "/My Programs/$x";
    const QString program = CopyProbeAs(folder, "pellmora");

    EXPECT_EQ(RunProgram(program, {"names"}).lines,
              QStringList({folder + "/pellmora", "pellmora"}));
    ASSERT_EQ(RunProgram(program, {"enable"}).exitCode, 0);
    EXPECT_EQ(startedBy(places.activeEntry()), QStringList{program});
}

#ifdef GIO_PROGRAM
// GLib's own launcher reads the entry and starts what it names: a script that reports the
// path it was started as. GLib checks that the program exists before expanding field
// codes, so a path with a percent sign is not among these.
TEST(AutoStart, DesktopLauncherStartsExactlyThatProgram) {
    TempConfigHome home;
    const Places places(home);
    const QString report = home.root() + "/started";
    for (const QString& nasty : kNastyPaths) {
        if (nasty.contains('%'))
            continue;
        SCOPED_TRACE(nasty.toStdString());
        // The nasty path is placed under the test root, and WriteFile creates its folders, so each
        // script really exists where the entry points.
        const QString program = home.root() + nasty;
        QFile::remove(report);
        // "$0" is the path the shell was started as, so the report holds exactly what the launcher
        // ran.
        WriteFile(program, ("#!/bin/sh\nprintf '%s' \"$0\" > '" + report + "'\n").toUtf8());
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EnableAutoStart(program, "pellmora");

        // gio may return before the script has run, hence the polling below for up to 10 s in 20
        // ms steps.
        const ProbeRun launch = RunProgram(GIO_PROGRAM, {"launch", places.activeEntry()});
        ASSERT_EQ(launch.exitCode, 0);
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(report) && waited.elapsed() < 10000)
            QThread::msleep(20);
        QThread::msleep(50); // the script may still be writing
        EXPECT_EQ(QString::fromUtf8(ReadFile(report)), program);
    }
}
#endif

} // namespace
