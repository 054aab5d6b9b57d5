// pellmora.exe: the window program of the Windows edition.
#include "controller/MainController.h"
#include "controller/StoredSettings.h"
#include "forms/win32/MessageLoop.h"
#include "forms/win32/frmMain.h"

#include <windows.h>

#include <objbase.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // The shell's folder dialog needs COM on this thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    win32ui::frmMain window;
    controller::StoredSettings settings;
    controller::MainController behaviour(window, settings, window.Channel());
    window.SetEvents(&behaviour);

    // Start-up runs inside the event loop: a backup or a watch it begins keeps the window
    // alive through pending events, and closing the window then ends the loop.
    behaviour.Form_Load();
    return win32ui::RunMessageLoop();
}
