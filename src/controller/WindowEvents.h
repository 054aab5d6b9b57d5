#pragma once

#include "controller/Window.h"

#include <string>

// The events a front end passes on from its controls, by the handler names of the window.
// MainController handles them; a front end's own tests can take them with a recorder to
// check its wiring without running the behaviour behind them.
namespace controller {

class WindowEvents {
  public:
    virtual ~WindowEvents() = default;

    virtual void Form_Load() = 0;
    virtual void cmdStart_Click() = 0;
    virtual void Timer1_Timer() = 0;
    // The window's clock: about once a second while the window exists.
    virtual void Clock_Timer() = 0;
    virtual void menuStart_Click() = 0;
    virtual void menuStop_Click() = 0;
    virtual void menuShow_Click() = 0;
    virtual void menuHide_Click() = 0;
    // The tray menu's "Restore...".
    virtual void menuRestore_Click() = 0;
    virtual void cmdHide_Click() = 0;
    virtual void chkFolderChange_Click() = 0;
    virtual void txtMins_Change() = 0;
    virtual void Check1_Click() = 0;
    virtual void chkStartwithWindows_Click() = 0;
    // A folder list opened a folder, or "..." picked one (the empty text when cancelled,
    // which changes nothing).
    virtual void FolderChosen(Control box, const std::string& path) = 0;
    // Tray reports: `x` carries the tray's mouse message in twips.
    virtual void Form_MouseMove(int button, int shift, double x, double y) = 0;
    // The user started the program again on the same desktop; that start has ended.
    virtual void AnotherStart() = 0;
    // The close box. Returns, unless the program had to end.
    virtual void CloseBox() = 0;
    // Exit from the tray menu or from the button (Command3).
    virtual void menuExit_Click() = 0;
    virtual void Command3_Click() = 0;
};

} // namespace controller
