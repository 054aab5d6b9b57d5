// Kept versions as the window shows them: a run that replaced many files raises one alarm for
// the stretch of such runs, and the restore window brings a tree back as it was.
#include "SuiteSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

using controller::Control;
namespace fs = std::filesystem;

namespace behaviour {
namespace {

// `files` files in folders of 100, each holding `text` and its own name.
void WriteTree(const fs::path& root, int files, const std::string& text) {
    for (int i = 0; i < files; ++i)
        Write(root / ("folder " + std::to_string(i / 100)) / ("file " + std::to_string(i) + ".txt"),
              text + " of file " + std::to_string(i) + "\n");
}

// Every file under `root` by its relative path, with its bytes.
std::map<std::string, std::string> Contents(const fs::path& root) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            contents[Utf8(entry.path().lexically_relative(root))] = Read(entry.path());
    return contents;
}

// Runs keep their versions in a folder named by the second they ran in; a second apart,
// each run's time names only what it kept.
void NextSecond() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
}

std::size_t Alarms(Driver& d) {
    std::size_t alarms = 0;
    for (const std::string& notification : d.notifications())
        alarms += notification.find("Many files changed at once") != std::string::npos;
    return alarms;
}

} // namespace

void AMassChangeRaisesOneAlarmWhoseClickOpensTheRestoreWindow(Driver& d) {
    d.newWindow();
    d.load();
    const fs::path source = PathOf(d.folder("Documents"));
    WriteTree(source, 1000, "first");
    d.setText(Control::txtSource, Utf8(source));
    d.setText(Control::txtDestination, d.folder("destination"));
    d.place(true, false);
    d.tickNow(); // the first copy replaces nothing
    EXPECT_EQ(Alarms(d), 0u) << Joined(d.notifications());

    // Every file rewritten, twice over: one stretch of mass changes, one alarm, told at once
    // though the window is on the screen.
    const std::string told = "Many files changed at once: 1,000 files replaced in Documents. "
                             "Their earlier versions are kept.";
    WriteTree(source, 1000, "second");
    d.tickNow();
    ASSERT_EQ(Alarms(d), 1u) << Joined(d.notifications());
    EXPECT_EQ(d.notifications().back(), "Pellmora: many files changed\n" + told);
    EXPECT_EQ(d.statusText(), "Complete. " + told);
    WriteTree(source, 1000, "third");
    d.tickNow();
    EXPECT_EQ(Alarms(d), 1u) << Joined(d.notifications());
    // The next run's outcome takes the status's place.
    EXPECT_EQ(d.statusText(), "Complete.");

    EXPECT_FALSE(d.restoreWindowOpen());
    d.clickNotification();
    EXPECT_TRUE(d.restoreWindowOpen());
    EXPECT_FALSE(d.failureListOpen());
}

void TheRestoreWindowByKeyboardBringsTheTreeBackAsItWas(Driver& d) {
    d.newWindow();
    d.load();
    const fs::path source = PathOf(d.folder("Documents"));
    const std::string destination = d.folder("destination");
    WriteTree(source, 150, "as it was");
    const auto asItWas = Contents(source);
    d.setText(Control::txtSource, Utf8(source));
    d.setText(Control::txtDestination, destination);
    d.place(true, false);
    d.tickNow();
    // Two runs that overwrite everything: the first keeps the tree as it was, the second the
    // tree in between.
    NextSecond();
    WriteTree(source, 150, "overwritten");
    d.tickNow();
    NextSecond();
    WriteTree(source, 150, "overwritten again, longer");
    d.tickNow();
    NextSecond();
    const auto current = Contents(source);
    d.takeMessages();

    d.menuRestore();
    ASSERT_TRUE(d.restoreWindowOpen());
    const std::optional<std::string> asked = d.restoreTreeInPlaceByKeyboard(1);
    if (!asked)
        GTEST_SKIP() << "this front end draws no restore window";
    EXPECT_NE(asked->find("Replace the files in " + Utf8(source)), std::string::npos) << *asked;
    EXPECT_NE(asked->find("kept as versions first"), std::string::npos) << *asked;
    const std::vector<std::string> told = d.takeMessages();
    ASSERT_EQ(told.size(), 1u) << Joined(told);
    EXPECT_EQ(told[0].substr(0, told[0].find('\n')),
              "Restored 150 files in place; the files they replaced are kept as versions.");
    EXPECT_EQ(Contents(source), asItWas);

    // What the restore replaced is kept too: the newest run brings it back.
    NextSecond();
    ASSERT_TRUE(d.restoreTreeInPlaceByKeyboard(0));
    EXPECT_EQ(Contents(source), current);
}

} // namespace behaviour
