#include "SuiteSupport.h"

#include <gtest/gtest.h>

namespace behaviour {

void ADoubleClickRestoresAndOnlyARightButtonReleaseOpensTheMenu(Driver& d) {
    d.newWindow();
    d.load();
    const struct {
        const char* name;
        TrayReport report;
        double twipsPerPixel;
        bool restores;
        bool opensMenu;
    } cases[] = {
        {"double click", TrayReport::DoubleClick, 15, true, false},
        {"double click, 12 twips a pixel", TrayReport::DoubleClick, 12, true, false},
        {"right button up", TrayReport::RightUp, 15, false, true},
        {"left button down", TrayReport::LeftDown, 15, false, false},
        {"left button up", TrayReport::LeftUp, 15, false, false},
        {"right button down", TrayReport::RightDown, 15, false, false},
        {"middle button down", TrayReport::MiddleDown, 15, false, false},
        {"mouse move", TrayReport::Move, 15, false, false},
    };
    for (const auto& c : cases) {
        for (const bool minimised : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (minimised ? ", minimised" : ", hidden"));
            // The reports arrive in the screen's scale: only the scripted window is told
            // another than the 15 twips of 96 DPI, which the Qt and Win32 tests run at.
            if (!d.setTwipsPerPixel(c.twipsPerPixel) && c.twipsPerPixel != 15)
                continue;
            d.place(minimised, minimised);
            d.cameToFront();
            d.trayMenuOpened();
            // Qt's tray reports one message a click (no left button up, no right button
            // down, no moves): those cases do not arise there.
            if (!d.trayReport(c.report))
                continue;
            EXPECT_EQ(d.visible() && !d.minimized(), c.restores);
            // The tray menu takes its window to the foreground, on Windows or it would not
            // close when the user clicks elsewhere; only a restore may do so otherwise.
            const std::optional<bool> front = d.cameToFront();
            if (front && !c.opensMenu) {
                EXPECT_EQ(*front, c.restores);
            }
            EXPECT_EQ(d.trayMenuOpened(), c.opensMenu);
        }
    }
}

// Each front end runs the choices it can give: the Qt tests have no tray, the scripted and
// the Win32 window (through a stand-in shell) run with a tray and without.
void HideHidesOrWithoutATrayMinimisesAndOnlyTheButtonStoresTheFlag(Driver& d) {
    for (const bool tray : d.trayChoices()) {
        SCOPED_TRACE(tray ? "with a tray" : "without a tray");
        d.newWindow();
        d.setTrayAvailable(tray);
        d.load();
        ASSERT_TRUE(d.visible() && !d.minimized());

        d.menuHide();
        EXPECT_EQ(d.visible(), !tray);
        EXPECT_EQ(d.minimized(), !tray);
        EXPECT_NE(d.stored("start/hide"), "1");
        d.menuShow();
        EXPECT_TRUE(d.visible() && !d.minimized());

        d.clickHide();
        EXPECT_EQ(d.visible(), !tray);
        EXPECT_EQ(d.minimized(), !tray);
        EXPECT_EQ(d.stored("start/hide"), "1");
        // Backups go on while the window is out of sight.
        EXPECT_TRUE(d.timerArmed());
        d.menuShow();
        EXPECT_TRUE(d.visible() && !d.minimized());
        // Showing does not take the flag back: the next start-up begins out of sight again.
        EXPECT_EQ(d.stored("start/hide"), "1");
        d.store("start/hide", "0");
    }
}

void AnotherStartBringsTheWindowBackAndKeepsTheStoredHideFlag(Driver& d) {
    d.store("start/hide", "1");
    d.newWindow();
    d.load();
    const struct {
        const char* name;
        bool visible, minimized;
    } cases[] = {
        {"hidden in the tray", false, false},
        {"minimised", true, true},
        {"already shown, behind others", true, false},
    };
    for (const auto& before : cases) {
        SCOPED_TRACE(before.name);
        d.place(before.visible, before.minimized);
        d.cameToFront();
        d.anotherStart();
        EXPECT_TRUE(d.visible() && !d.minimized());
        // Where the front end can tell (not the Qt window on a display without a window
        // manager, which has no front).
        if (const std::optional<bool> front = d.cameToFront()) {
            EXPECT_TRUE(*front);
        }
    }
    // Later starts at login still begin hidden.
    EXPECT_EQ(d.stored("start/hide"), "1");
    EXPECT_TRUE(d.timerArmed());
}

} // namespace behaviour
