#pragma once

#include <span>
#include <string>
#include <string_view>

// What each window of the program is made of, for every front end to build its windows
// from: the controls with their names, kinds, captions, places in twips, containers, focus
// order, fonts and identifiers; the tray menu; the texts of the help window and the About
// box. A caption or a place changes here and nowhere else.
namespace controller::windows {

enum class Kind {
    Label,
    TextBox,
    Button,
    CheckBox,
    Frame,      // a captioned group box that holds other controls
    DriveList,  // a drop-down of the drives
    FolderList, // the folder tree of one drive as a list
    StatusBar,  // text, time and date panels
    Picture,    // the program icon, at the size of the picture
    Line,       // an etched separator
};

enum class Align { Left, Centre, Right };

// Control identifiers, unique in the program and clear of the two (1 and 2) that the
// keyboard's Enter and Esc send to a dialog.
enum class Id : int {
    None = 0,
    // frmMain
    cmdStart = 1001,
    txtMins,
    chkFolderChange,
    Command1,
    txtSource,
    Command2,
    txtDestination,
    chkStartwithWindows,
    cmdHide,
    Drive1,
    Drive2,
    Dir1,
    Dir2,
    Command3,
    Command4,
    Command5,
    Check1,
    Label1,
    Label6,
    Label7,
    Label8,
    Label9,
    Label4,
    Label5,
    status,
    frameFolders,
    // the tray menu
    menuStart = 1101,
    menuStop,
    menuShow,
    menuHide,
    menuExit,
    menuRestore,
    // Form2
    Form2Label1 = 1201,
    // frmAbout
    cmdOK = 1301,
    picIcon,
    cmdSysInfo,
    lblTitle,
    lblVersion,
    lblDescription,
    lblDisclaimer,
    Line1,
};

// A place in twips, relative to the control's container.
struct Place {
    int left;
    int top;
    int width;
    int height;
};

struct Control {
    const char* name;
    Kind kind;
    const char* caption; // "&" marks the access key; empty for what fills itself
    Place place;
    const char* parent; // the containing control's name; nullptr for the window itself
    int tabIndex;       // place in the focus order from 1; 0 for a control that takes none
    Id id;
    Align align = Align::Left;
    const char* fontFace = nullptr; // nullptr: the window's font
    bool defaultButton = false;     // pressed by Enter
};

struct MenuItem {
    const char* name;
    const char* caption; // "-" for a separator
    Id id;
};

struct Window {
    const char* name;
    int width; // the client area, in twips
    int height;
    // Top first: a control lies above every control after it. Those that take the focus
    // come first, in the focus order.
    std::span<const Control> controls;
};

// The windows' fonts: the window font, and the minutes box's, at 8.25 points.
constexpr int kFontHundredthsOfPoint = 825;

const Window& MainWindow();
const Window& HelpWindow();
const Window& AboutWindow();
std::span<const MenuItem> TrayMenu();

// The control of `window` named `name`; nullptr when there is none.
const Control* Find(const Window& window, std::string_view name);
// Whether the control `name` of `window` lies in a container, and that container's place.
Place ContainerOrigin(const Window& window, const Control& control);

// The texts that depend on the product.
std::string MainCaption();
std::string HelpCaption();
std::string HelpText();
std::string AboutCaption();
std::string AboutTitle();
std::string AboutVersion();
std::string AboutDescription();
std::string AboutDisclaimer();

} // namespace controller::windows
