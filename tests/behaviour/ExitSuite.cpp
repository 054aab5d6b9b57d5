#include "SuiteSupport.h"

#include "platform/FileSystem.h"
#include "watch/FileDetect.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

using controller::Control;
namespace fs = std::filesystem;

namespace behaviour {
namespace {

constexpr std::uintmax_t kBigFile = 24 << 20; // several chunks, so a copy has pending-event points

const struct {
    const char* name;
    Way way;
} kWays[] = {{"Exit button", Way::ExitButton},
             {"tray menu Exit", Way::TrayExit},
             {"close box", Way::CloseBox}};

bool HoldsTemporary(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(PathOf(folder)))
        if (platform::IsTemporaryName(Utf8(entry.path().filename())))
            return true;
    return false;
}

const std::string kEnded = EndedLine(false, false, false);

// A loaded window with both folders and start-with-login ticked: one new big file and one
// that replaces an older copy, so a run cut short must leave neither a part of the one nor
// a temporary file of the other.
struct Loaded {
    explicit Loaded(Driver& d, bool watchMode) {
        source = MakeSource(d, "source");
        destination = d.folder("destination");
        // Data, not holes: a copy skips holes, and the test needs chunks to copy.
        for (const char* name : {"new.bin", "replaced.bin"})
            Write(PathOf(source) / name, std::string(kBigFile, 'x'));
        const fs::path replaced = PathOf(destination) / "replaced.bin";
        Write(replaced, "old");
        fs::last_write_time(replaced, fs::file_time_type::clock::now() - std::chrono::hours(24));
        d.store("Settings/txtSource", source);
        d.store("Settings/txtDestination", destination);
        d.newWindow();
        d.load();
        d.setValue(Control::chkStartwithWindows, 1);
        d.setValue(Control::chkFolderChange, watchMode ? 1 : 0);
    }
    void removeTrees(Driver& d) {
        d.onPendingEvents({});
        ASSERT_TRUE(fs::remove_all(PathOf(destination)) > 0);
        ASSERT_TRUE(fs::remove_all(PathOf(source)) > 0);
    }
    std::string source;
    std::string destination;
};

} // namespace

void LeavingDuringACopyEndsTheProgramWithNoTemporaryFileLeft(Driver& d) {
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.name);
        Loaded loaded(d, false);
        d.onPendingEvents([&] {
            if (d.runsInProgress() > 0 && HoldsTemporary(loaded.destination))
                d.leave(way.way);
        });
        EXPECT_EXIT(d.clickStart(), testing::ExitedWithCode(0), kEnded);

        EXPECT_FALSE(HoldsTemporary(loaded.destination)) << Joined(Tree(loaded.destination));
        const fs::path created = PathOf(loaded.destination) / "new.bin";
        EXPECT_TRUE(!fs::exists(created) || fs::file_size(created) == kBigFile);
        const auto replaced = fs::file_size(PathOf(loaded.destination) / "replaced.bin");
        EXPECT_TRUE(replaced == 3 || replaced == kBigFile) << replaced;
        // Leaving is no reason to change it.
        EXPECT_EQ(d.autoStartEntry(), AutoStartEntry::Current);
        loaded.removeTrees(d);
    }
}

// The close box too: a watch whose window has gone would keep the program running where
// the user can neither see nor end it.
void LeavingDuringAWatchStopsItAndEndsTheProgram(Driver& d) {
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.name);
        Loaded loaded(d, true);
        bool left = false;
        d.onPendingEvents([&] {
            if (!left && FileDetect::WatchHandle > 0 && d.runsInProgress() == 0) {
                left = true;
                d.leave(way.way);
            }
        });
        EXPECT_EXIT(d.clickStart(), testing::ExitedWithCode(0), kEnded);
        EXPECT_TRUE(BackedUp(loaded.destination)); // the first run had finished
        EXPECT_EQ(d.autoStartEntry(), AutoStartEntry::Current);
        loaded.removeTrees(d);
    }
}

// With neither a run nor a watch under way the close box only unloads, and the front end
// lets its event loop end.
void TheCloseBoxWithNothingUnderWayUnloadsOnce(Driver& d) {
    Loaded loaded(d, false);
    d.leave(Way::CloseBox);
    EXPECT_FALSE(d.trayIcon());
    // A window that has gone starts no more backups.
    EXPECT_FALSE(d.timerArmed());
    EXPECT_EQ(FileDetect::WatchHandle, 0);
    EXPECT_TRUE(Tree(loaded.destination) == std::vector<std::string>{"replaced.bin"});
    loaded.removeTrees(d);
}

// Only the main window's going ends the program: Help and About left open keep nothing
// alive, not even on a front end whose event loop ends with its last window.
void TheCloseBoxEndsTheProgramThoughHelpAndAboutAreOpen(Driver& d) {
    d.newWindow();
    d.load();
    if (!d.openHelpAndAbout())
        GTEST_SKIP() << "Help, About and the event loop are the front ends' own; the scripted "
                        "window has none";
    EXPECT_TRUE(d.closeInTheEventLoop());
    EXPECT_FALSE(d.trayIcon());
}

} // namespace behaviour
