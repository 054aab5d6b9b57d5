// The one description both front ends build their windows from: identifiers, focus
// order, containers and the texts that depend on the product.
#include "controller/WindowDescription.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace ui = controller::windows;

namespace {

const ui::Window* const kWindows[] = {&ui::MainWindow(), &ui::HelpWindow(), &ui::AboutWindow()};

// Unique across the program, so one id names one control wherever a command comes from,
// and never 1 or 2, the IDOK and IDCANCEL that Enter and Esc send to a dialog.
TEST(WindowDescription, IdentifiersAreUniqueAndNeverThoseOfEnterAndEsc) {
    std::set<int> seen;
    auto check = [&](const char* name, ui::Id id) {
        SCOPED_TRACE(name);
        EXPECT_GT(int(id), 2);
        EXPECT_TRUE(seen.insert(int(id)).second) << "id " << int(id) << " twice";
    };
    for (const ui::Window* window : kWindows)
        for (const ui::Control& control : window->controls)
            check(control.name, control.id);
    for (const ui::MenuItem& item : ui::TrayMenu())
        if (std::string(item.caption) != "-")
            check(item.name, item.id);
    EXPECT_EQ(seen.size(), 26u + 1u + 8u + 6u);
}

// Tab goes through 1..n once each, and those that take the focus come first, in its
// order: a front end whose focus order is the order of its children needs nothing more.
TEST(WindowDescription, TheFocusOrderRunsFromOneAndLeadsTheTable) {
    for (const ui::Window* window : kWindows) {
        SCOPED_TRACE(window->name);
        int expected = 1;
        bool pastFocus = false;
        for (const ui::Control& control : window->controls) {
            if (control.tabIndex == 0) {
                pastFocus = true;
                continue;
            }
            EXPECT_FALSE(pastFocus) << control.name << " takes the focus after one that does not";
            EXPECT_EQ(control.tabIndex, expected++) << control.name;
        }
    }
    EXPECT_EQ(ui::Find(ui::MainWindow(), "Check1")->tabIndex, 17);
}

// A control in a container lies inside it, and a container comes after (beneath) what it
// holds.
TEST(WindowDescription, ContainersHoldTheirControlsWhole) {
    for (const ui::Window* window : kWindows) {
        for (std::size_t i = 0; i < window->controls.size(); ++i) {
            const ui::Control& control = window->controls[i];
            SCOPED_TRACE(control.name);
            const ui::Place p = control.place;
            if (!control.parent) {
                EXPECT_LE(p.left + p.width, window->width);
                EXPECT_LE(p.top + p.height, window->height);
                continue;
            }
            const ui::Control* container = ui::Find(*window, control.parent);
            ASSERT_NE(container, nullptr);
            EXPECT_EQ(container->kind, ui::Kind::Frame);
            EXPECT_GT(container - window->controls.data(), std::ptrdiff_t(i));
            EXPECT_LE(p.left + p.width, container->place.width);
            EXPECT_LE(p.top + p.height, container->place.height);
            const ui::Place origin = ui::ContainerOrigin(*window, control);
            EXPECT_EQ(origin.left, container->place.left);
            EXPECT_EQ(origin.top, container->place.top);
        }
    }
}

TEST(WindowDescription, TextsCarryTheProductNameAndVersion) {
    EXPECT_EQ(ui::MainCaption(), "Pellmora, Folder Back-up Utility by pellmora.example");
    EXPECT_EQ(ui::HelpCaption(), "Pellmora help");
    EXPECT_EQ(ui::AboutCaption(), "About Pellmora");
    EXPECT_EQ(ui::AboutVersion(), "Version 1.0.0");
    const std::string help = ui::HelpText();
    EXPECT_EQ(help.rfind("First choose weither to backup every (X) (Chosen by you) minutes", 0),
              0u);
    EXPECT_NE(help.find("Decide weither you want Pellmora to load with windows startup"),
              std::string::npos);
    EXPECT_EQ(help.find("  "), std::string::npos) << "two blanks where two lines meet";
    EXPECT_EQ(ui::Find(ui::MainWindow(), "nothing"), nullptr);
}

} // namespace
