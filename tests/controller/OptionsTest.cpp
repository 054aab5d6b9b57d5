// The decoding of the tray's reports, the option boxes, the minutes box and the folder
// fields.
#include "ControllerTestSupport.h"

#include "controller/TrayReport.h"

using controller::Control;
using controllertest::ControllerTest;
using controllertest::Joined;

namespace {

TEST(TrayReport, DecodesPixelsAndTwipsRoundingHalvesToEven) {
    const struct {
        int scaleMode;
        double x;
        double twipsPerPixel;
        int n;
    } cases[] = {
        {vbPixels, 515, 15, 515},    {vbPixels, 517, 15, 517},   {vbPixels, 515.5, 15, 516},
        {vbPixels, 516.5, 15, 516},  {vbPixels, 514.4, 15, 514}, {vbTwips, 7725, 15, 515},
        {vbTwips, 7755, 15, 517},    {vbTwips, 7732.5, 15, 516}, {vbTwips, 7717.5, 15, 514},
        {vbTwips, 7740, 15, 516},    {vbTwips, 6180, 12, 515},   {vbTwips, 6204, 12, 517},
        {vbTwips, 7724, 15, 515},    {vbTwips, -22.5, 15, -2},   {vbTwips, 0, 15, 0},
        {vbTwips, 1e300, 1e-300, 0}, {vbTwips, 7725, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.scaleMode << ", x " << c.x << ", "
                                        << c.twipsPerPixel << " twips a pixel");
        EXPECT_EQ(DecodeTrayReport(c.scaleMode, c.x, c.twipsPerPixel), c.n);
    }
}

class Options : public ControllerTest {};

TEST_F(Options, FolderChangeStoresItsValueAndLocksTheMinutesUnlessUnticked) {
    controllertest::ScriptedWindow& w = window();
    // Greyed (2) counts as ticked: only 0 enables the minutes box.
    for (const int value : {1, 0, 2, 1, 0}) {
        SCOPED_TRACE(value);
        w.SetValue(Control::chkFolderChange, value);
        EXPECT_EQ(settings_.entries["Settings/chkFolderChange"], std::to_string(value));
        EXPECT_EQ(w.enabled(Control::txtMins), value == 0);
    }
}

TEST_F(Options, MinutesAreStoredOnEveryChangeUnchecked) {
    controllertest::ScriptedWindow& w = window();
    // Empty and non-numeric texts such as "15x" are stored exactly as typed.
    for (const char* text : {"", "1", "15", "15x", "7"}) {
        w.SetText(Control::txtMins, text);
        EXPECT_EQ(settings_.entries["Settings/txtMins"], text);
    }
}

TEST_F(Options, StartBackupAutomaticallyStoresTrueOnlyWhenTicked) {
    controllertest::ScriptedWindow& w = window();
    // Only 1 stores "true"; greyed 2 stores "false", like 0.
    for (const auto& [value, stored] : {std::pair{1, "true"}, {0, "false"}, {2, "false"}}) {
        w.SetValue(Control::Check1, value);
        EXPECT_EQ(settings_.entries["config/auto"], stored);
    }
    // The option is kept under config/auto alone, never under its control's name.
    EXPECT_EQ(settings_.entries.count("Settings/Check1"), 0u);
}

TEST_F(Options, StartWithLoginStoresItsValueAndAddsOrParksTheEntry) {
    controllertest::ScriptedWindow& w = window();
    w.SetValue(Control::chkStartwithWindows, 1);
    EXPECT_EQ(settings_.entries["start/autoboot"], "1");
    w.SetValue(Control::chkStartwithWindows, 0);
    EXPECT_EQ(settings_.entries["start/autoboot"], "0");
    // Greyed: stored, and the entry stays where it is.
    w.SetValue(Control::chkStartwithWindows, 2);
    EXPECT_EQ(settings_.entries["start/autoboot"], "2");
    // The greyed value 2 adds no third call: only the 1 and the 0 reached the login entry.
    EXPECT_EQ(settings_.autoStart, (std::vector<std::string>{"enable", "disable"}))
        << Joined(settings_.autoStart);
}

TEST_F(Options, AChosenFolderGoesIntoItsBoxAndIsStoredEvenWhenEmpty) {
    controller::MainController& c = controller();
    controllertest::ScriptedWindow& w = window();
    const std::string picked = folder("picked");
    for (const Control box : {Control::txtSource, Control::txtDestination}) {
        // For example, "Settings/txtSource" for the source box.
        const std::string key = std::string("Settings/") + controller::ControlName(box);
        c.FolderChosen(box, picked);
        EXPECT_EQ(w.Text(box), picked);
        EXPECT_EQ(settings_.entries[key], picked);
        // The empty choice still overwrites both the box and the stored value.
        c.FolderChosen(box, ""); // a cancelled picker
        EXPECT_EQ(w.Text(box), "");
        EXPECT_EQ(settings_.entries[key], "");
    }
    // None of these choices shows a message box.
    EXPECT_TRUE(messages_.empty()) << Joined(messages_);
}

} // namespace
