/*
 * Describes the program's three windows and its tray menu as constant tables that a front end
 * reads to build its own controls. Each control entry gives a name, a kind, a caption, four
 * placement numbers, the name of the control holding it, a focus position (0 for none), an id and
 * optional alignment, font and a final flag. Find looks up an entry by name. ContainerOrigin uses
 * Find on the parent name to give the left and top a held control is measured from. The caption,
 * help and About texts are built on each call from the product constants.
 */
#include "controller/WindowDescription.h"

#include "ProductInfo.h"

namespace controller::windows {
namespace {

// Both the parent name of every control inside the folder frame and the frame's own name, so Find
// on a held control's parent reaches the frame entry.
constexpr const char* kFrame = "frameFolders";

// clang-format off
constexpr Control kMain[] = {
    // Those that take the focus, in its order.
    {"cmdStart", Kind::Button, "Start", {9240, 6000, 1815, 375}, nullptr, 1, Id::cmdStart},
    {"txtMins", Kind::TextBox, "1", {1320, 120, 375, 285}, nullptr, 2, Id::txtMins, Align::Right, "Verdana"},
    {"chkFolderChange", Kind::CheckBox, "on Folder Change", {3240, 120, 1575, 375}, nullptr, 3, Id::chkFolderChange},
    {"Command1", Kind::Button, "...", {4920, 4680, 375, 375}, kFrame, 4, Id::Command1},
    {"txtSource", Kind::TextBox, "", {960, 4680, 3735, 375}, kFrame, 5, Id::txtSource},
    {"Command2", Kind::Button, "...", {10320, 4680, 375, 375}, kFrame, 6, Id::Command2},
    {"txtDestination", Kind::TextBox, "", {6480, 4680, 3735, 375}, kFrame, 7, Id::txtDestination},
    {"chkStartwithWindows", Kind::CheckBox, "Start With Windows?", {120, 6000, 2055, 255}, nullptr, 8, Id::chkStartwithWindows},
    {"cmdHide", Kind::Button, "&Hide", {6480, 120, 1095, 255}, nullptr, 9, Id::cmdHide},
    {"Drive1", Kind::DriveList, "", {240, 480, 5055, 315}, kFrame, 10, Id::Drive1},
    {"Drive2", Kind::DriveList, "", {5520, 480, 5175, 315}, kFrame, 11, Id::Drive2},
    {"Dir1", Kind::FolderList, "", {240, 840, 5055, 3690}, kFrame, 12, Id::Dir1},
    {"Dir2", Kind::FolderList, "", {5520, 840, 5175, 3690}, kFrame, 13, Id::Dir2},
    {"Command3", Kind::Button, "E&xit", {10080, 120, 1095, 255}, nullptr, 14, Id::Command3},
    {"Command4", Kind::Button, "&About", {8880, 120, 1095, 255}, nullptr, 15, Id::Command4},
    {"Command5", Kind::Button, "H&elp", {7680, 120, 1095, 255}, nullptr, 16, Id::Command5},
    {"Check1", Kind::CheckBox, "Start backup automatically", {2400, 6000, 4215, 255}, nullptr, 17, Id::Check1},
    // Then what takes no focus. "/ or /" lies over the end of "minute(s)", whose rectangle
    // is wider than its text: it is the upper of the two, so both read whole.
    {"Label1", Kind::Label, "Back up Every:", {120, 180, 1335, 255}, nullptr, 0, Id::Label1},
    {"Label6", Kind::Label, "/ or /", {2640, 195, 375, 255}, nullptr, 0, Id::Label6, Align::Centre},
    {"Label7", Kind::Label, "minute(s)", {1800, 195, 975, 255}, nullptr, 0, Id::Label7},
    {"Label8", Kind::Label, "Source:", {240, 240, 975, 255}, kFrame, 0, Id::Label8},
    {"Label9", Kind::Label, "Destination:", {5520, 240, 2775, 255}, kFrame, 0, Id::Label9},
    {"Label4", Kind::Label, "Source:", {240, 4680, 975, 255}, kFrame, 0, Id::Label4},
    {"Label5", Kind::Label, "Destination:", {5520, 4680, 2775, 255}, kFrame, 0, Id::Label5},
    {"status", Kind::StatusBar, "", {0, 6465, 11235, 270}, nullptr, 0, Id::status},
    // The frame last, beneath the controls it holds.
    {kFrame, Kind::Frame, "Folder Options", {120, 600, 10935, 5295}, nullptr, 0, Id::frameFolders},
};

// A single label spanning the window: 120 + 6735 = 6855 of 6960 across, and 120 + 1455 = 1575 of
// 1620 down.
constexpr Control kHelp[] = {
    {"Label1", Kind::Label, "", {120, 120, 6735, 1455}, nullptr, 0, Id::Form2Label1},
};

// Only cmdOK fills the trailing fields, spelling out Align::Left and a null font to reach the
// final flag.
constexpr Control kAbout[] = {
    {"cmdOK", Kind::Button, "OK", {4245, 2625, 1260, 345}, nullptr, 1, Id::cmdOK, Align::Left, nullptr, true},
    {"picIcon", Kind::Picture, "", {240, 240, 300, 300}, nullptr, 2, Id::picIcon},
    {"cmdSysInfo", Kind::Button, "&System Info...", {4260, 3075, 1245, 345}, nullptr, 3, Id::cmdSysInfo},
    {"lblTitle", Kind::Label, "", {1050, 240, 3885, 480}, nullptr, 0, Id::lblTitle},
    {"lblVersion", Kind::Label, "", {1050, 780, 3885, 225}, nullptr, 0, Id::lblVersion},
    {"lblDescription", Kind::Label, "", {1050, 1125, 3885, 1170}, nullptr, 0, Id::lblDescription},
    {"lblDisclaimer", Kind::Label, "", {255, 2625, 3870, 825}, nullptr, 0, Id::lblDisclaimer},
    {"Line1", Kind::Line, "", {90, 2445, 5564, 30}, nullptr, 0, Id::Line1},
};

// Entries captioned "-" carry Id::None, the only entries without a command id of their own.
constexpr MenuItem kTrayMenu[] = {
    {"menuStart", "Start Monitor", Id::menuStart},
    {"menuStop", "Stop Monitor", Id::menuStop},
    {"menuRestore", "Restore...", Id::menuRestore},
    {"menuLine1", "-", Id::None},
    {"menuShow", "Show", Id::menuShow},
    {"menuHide", "Hide", Id::menuHide},
    {"menuLine2", "-", Id::None},
    {"menuExit", "Exit", Id::menuExit},
};
// clang-format on

constexpr Window kMainWindow{"frmMain", 11235, 6735, kMain};
// In the main window, the status bar runs from 6465 down 270 to 6735, exactly the window's second
// size, and across the full 11235.
constexpr Window kHelpWindow{"Form2", 6960, 1620, kHelp};
constexpr Window kAboutWindow{"frmAbout", 5730, 3555, kAbout};

} // namespace

// Each accessor returns a reference to a constant with static storage, so the reference stays
// valid for the whole run.
const Window& MainWindow() {
    return kMainWindow;
}

const Window& HelpWindow() {
    return kHelpWindow;
}

const Window& AboutWindow() {
    return kAboutWindow;
}

// The span covers all eight entries in table order, so the menu reads top to bottom as listed.
std::span<const MenuItem> TrayMenu() {
    return kTrayMenu;
}

// A linear search that returns the first control whose name matches exactly, or nullptr when none
// does. For example, "frameFolders" in the main window gives its last entry.
const Control* Find(const Window& window, std::string_view name) {
    for (const Control& control : window.controls)
        if (name == control.name)
            return &control;
    return nullptr;
}

// For txtSource, whose parent is the frame placed at left 120 and top 600, the result is {120,
// 600, 0, 0}. A control with no parent, or whose parent name is not found, gets all zeros.
Place ContainerOrigin(const Window& window, const Control& control) {
    if (!control.parent)
        return {0, 0, 0, 0};
    const Control* container = Find(window, control.parent);
    return container ? Place{container->place.left, container->place.top, 0, 0} : Place{0, 0, 0, 0};
}

std::string MainCaption() {
    return std::string(product::kName) + ", Folder Back-up Utility by " + product::kSiteName;
}

std::string HelpCaption() {
    return std::string(product::kName) + " help";
}

std::string HelpText() {
    return "First choose weither to backup every (X) (Chosen by you) minutes, or when a folder "
           "contents changes. Then choose the source directory using the list boxes or browse "
           "for folder button. Then choose the destination directory using the list boxes or "
           "browse for folder button. Remember the destination directory could be anything, a "
           "netdrive a usb device such as a hard drive, a usb memory stick or just another "
           "folder. Decide weither you want " +
           std::string(product::kName) +
           " to load with windows startup automatically using the Start with windows option "
           "and click start, you are done.";
}

std::string AboutCaption() {
    return "About " + std::string(product::kName);
}

std::string AboutTitle() {
    return product::kName;
}

// The three product numbers are joined with dots: major 2, minor 0 and patch 5 would give "Version
// 2.0.5".
std::string AboutVersion() {
    return "Version " + std::to_string(product::kVersionMajor) + "." +
           std::to_string(product::kVersionMinor) + "." + std::to_string(product::kVersionPatch);
}

std::string AboutDescription() {
    return "Automatically backup your files!";
}

std::string AboutDisclaimer() {
    return product::kCopyright;
}

} // namespace controller::windows
