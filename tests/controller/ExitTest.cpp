// Exit from the button and the tray menu, and the close box: the watch stops, the tray icon
// goes, and a run cut short leaves no temporary file. Ending the program is checked in a
// forked child, which says on its way out what it left behind.
#include "ControllerTestSupport.h"

#include "engine/FileSync.h"
#include "watch/FileDetect.h"

#include <chrono>
#include <filesystem>
#include <fstream>

using controller::Control;
using controllertest::ControllerTest;

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kBigFile = 24 << 20; // several chunks, so a copy has pending-event points

enum class Way { Button, TrayMenu, CloseBox };

const struct {
    const char* name;
    Way way;
} kWays[] = {
    {"Exit button", Way::Button}, {"tray menu Exit", Way::TrayMenu}, {"close box", Way::CloseBox}};

void Leave(controller::MainController& c, Way way) {
    switch (way) {
    case Way::Button:
        c.Command3_Click();
        break;
    case Way::TrayMenu:
        c.menuExit_Click();
        break;
    case Way::CloseBox:
        c.CloseBox();
        break;
    }
}

bool HoldsTemporary(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (platform::IsTemporaryName(entry.path().filename().string()))
            return true;
    return false;
}

class Leaving : public ControllerTest {
  protected:
    void SetUp() override {
        ControllerTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "fast");
    }

    // A loaded window with both folders: one new big file and one that replaces an older
    // copy, so a run cut short must leave neither a part of the one nor a temporary file
    // of the other.
    controller::MainController& loadedWindow(bool watchMode) {
        source_ = makeSource("source");
        destination_ = folder("destination");
        // Data, not holes: a copy skips holes, and the test needs chunks to copy.
        for (const char* name : {"/new.bin", "/replaced.bin"})
            std::ofstream(source_ + name, std::ios::binary) << std::string(kBigFile, 'x');
        std::ofstream(destination_ + "/replaced.bin") << "old";
        fs::last_write_time(destination_ + "/replaced.bin",
                            fs::file_time_type::clock::now() - std::chrono::hours(24));
        settings_.entries["Settings/txtSource"] = source_;
        settings_.entries["Settings/txtDestination"] = destination_;
        controller::MainController& c = newWindow();
        c.Form_Load();
        window().SetValue(Control::chkFolderChange, watchMode ? 1 : 0);
        return c;
    }

    void removeTrees() {
        onPendingEvents({});
        ASSERT_TRUE(fs::remove_all(destination_) > 0);
        ASSERT_TRUE(fs::remove_all(source_) > 0);
    }

    std::string source_;
    std::string destination_;
};

TEST_F(Leaving, DuringACopyEndsTheProgramWithNoTemporaryFileLeft) {
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.name);
        controller::MainController& c = loadedWindow(false);
        onPendingEvents([&] {
            if (c.RunsInProgress() > 0 && HoldsTemporary(destination_))
                Leave(c, way.way);
        });
        EXPECT_EXIT(c.cmdStart_Click(), testing::ExitedWithCode(0),
                    "ended: tray icon removed, watch closed, timer disarmed");

        EXPECT_FALSE(HoldsTemporary(destination_));
        const fs::path created = destination_ + "/new.bin";
        EXPECT_TRUE(!fs::exists(created) || fs::file_size(created) == kBigFile);
        const auto replaced = fs::file_size(destination_ + "/replaced.bin");
        EXPECT_TRUE(replaced == 3 || replaced == kBigFile) << replaced;
        removeTrees();
    }
}

// The close box too: a watch whose window has gone would keep the program running where
// the user can neither see nor end it.
TEST_F(Leaving, ExitOrTheCloseBoxDuringAWatchStopsItAndEndsTheProgram) {
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.name);
        controller::MainController& c = loadedWindow(true);
        bool left = false;
        onPendingEvents([&] {
            if (!left && FileDetect::WatchHandle > 0 && c.RunsInProgress() == 0) {
                left = true;
                Leave(c, way.way);
            }
        });
        EXPECT_EXIT(c.cmdStart_Click(), testing::ExitedWithCode(0),
                    "ended: tray icon removed, watch closed, timer disarmed");
        EXPECT_TRUE(BackedUp(destination_)); // the first run had finished
        removeTrees();
    }
}

// With neither a run nor a watch under way the close box only unloads, and the front end
// lets its event loop end.
TEST_F(Leaving, TheCloseBoxWithNothingUnderWayUnloadsOnceAndReturns) {
    controller::MainController& c = loadedWindow(false);
    c.CloseBox();
    EXPECT_FALSE(window().trayIcon);
    // A window that has gone starts no more backups.
    EXPECT_FALSE(window().TimerEnabled());

    // Unloading happens once: a second close removes nothing more.
    window().AddTrayIcon("again");
    c.CloseBox();
    EXPECT_TRUE(window().trayIcon);
    removeTrees();
}

} // namespace
