// pellmora.exe: the window program of the Windows edition.
#include "ProductInfo.h"
#include "app/CommandLine.h"
#include "app/OutputWin32.h"
#include "app/SingleInstanceWin32.h"
#include "controller/MainController.h"
#include "controller/StoredSettings.h"
#include "forms/win32/MessageLoop.h"
#include "forms/win32/frmMain.h"
#include "platform/Console.h"
#include "platform/win32/WideText.h"

#include <windows.h>

#include <objbase.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    namespace cli = app::command_line;
    const cli::Outcome outcome =
        cli::Parse(platform::console::Arguments(0, nullptr), /*toolkitOptions=*/false);
    if (outcome.action != cli::Outcome::Run) {
        const std::string message = cli::Message(outcome, false);
        PrintFromWindowProgram(message, outcome.action == cli::Outcome::Error,
                               outcome.action == cli::Outcome::Help ? cli::Unwrapped(message)
                                                                    : std::string());
        return cli::ExitStatus(outcome);
    }

    SingleInstanceWin32 instance(platform::win32::Wide(product::kName));
    switch (instance.Claim(win32ui::frmMain::ClassName(), win32ui::frmMain::AnotherStartMessage(),
                           win32ui::frmMain::kAnotherStartAnswer)) {
    case SingleInstanceWin32::HandedOver:
        return 0;
    case SingleInstanceWin32::NoAnswer:
        PrintFromWindowProgram(std::string(product::kName) +
                                   " already runs on this desktop but does not answer.\n",
                               true);
        return 1;
    case SingleInstanceWin32::First:
    case SingleInstanceWin32::Unguarded:
        break;
    }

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
