#include "SuiteSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using controller::Control;

namespace behaviour {

void TheFolderChangeBoxStoresItsValueAndLocksTheMinutes(Driver& d) {
    d.newWindow();
    EXPECT_EQ(d.stored("Settings/chkFolderChange"), std::nullopt);
    // The user's clicks toggle between ticked and unticked; code sets any of the three
    // values, greyed too, as start-up restores them, and the same handler runs.
    const struct {
        const char* step;
        std::optional<int> set; // from code; a click when none
        int value;
    } kSteps[] = {
        {"click", std::nullopt, 1},   {"click again", std::nullopt, 0},
        {"greyed from code", 2, 2},   {"a click on grey ticks", std::nullopt, 1},
        {"unticked from code", 0, 0}, {"ticked from code", 1, 1},
        {"greyed from ticked", 2, 2}, {"unticked from grey", 0, 0},
    };
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.step);
        if (step.set)
            d.setValue(Control::chkFolderChange, *step.set);
        else
            d.clickBox(Control::chkFolderChange);
        EXPECT_EQ(d.value(Control::chkFolderChange), step.value);
        EXPECT_EQ(d.stored("Settings/chkFolderChange"), std::to_string(step.value));
        // Only an unticked box leaves the minutes to the user.
        EXPECT_EQ(d.enabled(Control::txtMins), step.value == 0);
    }
}

void SettingABoxToTheValueItHasRaisesNothingAndOtherValuesAreRefused(Driver& d) {
    const struct {
        Control box;
        const char* key;
    } kBoxes[] = {{Control::chkFolderChange, "Settings/chkFolderChange"},
                  {Control::chkStartwithWindows, "start/autoboot"},
                  {Control::Check1, "config/auto"}};
    d.newWindow();
    for (const auto& box : kBoxes) {
        SCOPED_TRACE(box.key);
        d.setValue(box.box, 1);
        const AutoStartEntry entry = d.autoStartEntry();
        // A handler that ran would overwrite the marker.
        d.store(box.key, "marker");
        for (const int value : {1, 3, -1}) {
            SCOPED_TRACE(value);
            d.setValue(box.box, value);
            EXPECT_EQ(d.value(box.box), 1);
            EXPECT_EQ(d.stored(box.key), "marker");
            EXPECT_EQ(d.autoStartEntry(), entry);
        }
    }
}

void MinutesAreStoredOnEveryChangeUnchecked(Driver& d) {
    d.newWindow();
    // Whatever the box holds is stored as it is: the check comes when Start is pressed.
    const struct {
        const char* typed; // typed at the end; nullptr for the text set from code
        const char* set;
        const char* text;
    } kSteps[] = {
        {nullptr, "12", "12"},  {"\b", nullptr, "1"}, {"\b", nullptr, ""},
        {"1", nullptr, "1"},    {"5", nullptr, "15"}, {"x", nullptr, "15x"},
        {" ", nullptr, "15x "}, {nullptr, "7", "7"},  {"-", nullptr, "7-"},
    };
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.typed ? std::string("typed ") + step.typed
                                : std::string("set ") + step.set);
        if (step.typed)
            d.type(Control::txtMins, step.typed);
        else
            d.setText(Control::txtMins, step.set);
        EXPECT_EQ(d.text(Control::txtMins), step.text);
        EXPECT_EQ(d.stored("Settings/txtMins"), step.text);
    }
    const std::vector<std::string> messages = d.takeMessages();
    EXPECT_TRUE(messages.empty()) << Joined(messages);
}

void StartBackupAutomaticallyStoresTrueOnlyWhenTicked(Driver& d) {
    d.newWindow();
    d.clickBox(Control::Check1);
    EXPECT_EQ(d.stored("config/auto"), "true");
    d.clickBox(Control::Check1);
    EXPECT_EQ(d.stored("config/auto"), "false");
    d.setValue(Control::Check1, 2);
    EXPECT_EQ(d.stored("config/auto"), "false");
    d.clickBox(Control::Check1);
    EXPECT_EQ(d.stored("config/auto"), "true");
    // Nothing of it lands among the window's fields.
    EXPECT_EQ(d.stored("Settings/Check1"), std::nullopt);
}

void StartWithLoginStoresItsValueAndAddsOrParksTheEntry(Driver& d) {
    d.newWindow();
    d.clickBox(Control::chkStartwithWindows);
    EXPECT_EQ(d.stored("start/autoboot"), "1");
    EXPECT_EQ(d.autoStartEntry(), AutoStartEntry::Current);
    d.clickBox(Control::chkStartwithWindows);
    EXPECT_EQ(d.stored("start/autoboot"), "0");
    EXPECT_EQ(d.autoStartEntry(), AutoStartEntry::Parked);
    // Greyed: stored, and the entry stays where it is.
    d.setValue(Control::chkStartwithWindows, 2);
    EXPECT_EQ(d.stored("start/autoboot"), "2");
    EXPECT_EQ(d.autoStartEntry(), AutoStartEntry::Parked);
    d.clickBox(Control::chkStartwithWindows);
    EXPECT_EQ(d.stored("start/autoboot"), "1");
    EXPECT_EQ(d.autoStartEntry(), AutoStartEntry::Current);
}

void APickedFolderGoesIntoItsBoxAndIsStoredAndACancelChangesNothing(Driver& d) {
    d.newWindow();
    const std::string picked = d.folder("picked folder");
    for (const Control box : {Control::txtSource, Control::txtDestination}) {
        const std::string key = std::string("Settings/") + controller::ControlName(box);
        SCOPED_TRACE(key);
        d.pickFolder(box, picked);
        EXPECT_EQ(d.text(box), picked);
        EXPECT_EQ(d.stored(key), picked);
        // A cancelled dialog forgets nothing: the box and the store keep the folder.
        d.pickFolder(box, std::nullopt);
        EXPECT_EQ(d.text(box), picked);
        EXPECT_EQ(d.stored(key), picked);
        // Nor does it store a folder typed by hand over the picked one.
        d.setText(box, "typed");
        d.pickFolder(box, std::nullopt);
        EXPECT_EQ(d.text(box), "typed");
        EXPECT_EQ(d.stored(key), picked);
    }
    const std::vector<std::string> messages = d.takeMessages();
    EXPECT_TRUE(messages.empty()) << Joined(messages);
}

void TheFolderDialogOpensAtTheFolderInTheBoxOrElseAtHome(Driver& d) {
    d.newWindow();
    const std::string there = d.folder("start here");
    for (const Control box : {Control::txtSource, Control::txtDestination}) {
        const std::string key = std::string("Settings/") + controller::ControlName(box);
        SCOPED_TRACE(key);
        // Typed, so not stored: only the pick stores it.
        d.setText(box, there);
        if (!d.pickWhereTheDialogOpens(box))
            return; // no dialog of its own to open
        EXPECT_EQ(d.text(box), there);
        EXPECT_EQ(d.stored(key), there);
        // A box that names no folder: the dialog opens at the user's home.
        for (const std::string& none : {std::string(), there + "/not made"}) {
            SCOPED_TRACE("box: " + none);
            d.setText(box, none);
            ASSERT_TRUE(d.pickWhereTheDialogOpens(box));
            EXPECT_EQ(d.text(box), d.homeFolder());
            EXPECT_EQ(d.stored(key), d.homeFolder());
        }
    }
}

} // namespace behaviour
