// Shows the Win32 restore window over 1,000 planted versions until it is closed, for
// screenshots: restore_window_shot.exe FOLDER. Not a test.
#include "forms/win32/MessageLoop.h"
#include "forms/win32/RestoreWindow.h"

#include "engine/Versions.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

// Needs exactly one argument, the root folder, and returns 2 otherwise. It plants 1,000 files both
// under Documents and in a run folder, then runs a dialog-aware message loop until the window is
// hidden.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2)
        return 2;
    const fs::path root = argv[1];
    const fs::path source = root / "Documents";
    const fs::path versions = root / "backup" / std::string(FileSync::kVersionsFolderName);
    const char* runs[] = {"2026-12-17 20.05.31", "2026-12-16 09.12.04", "2026-12-11 18.40.55"};
    const char* folders[] = {"letters", "photos/2026/summer", "taxes", "work/reports"};
    // Files 0–699 go to the first run, 700–899 to the second and 900–999 to the third. The folder
    // cycles with i % 4, and i % 3 == 0 gives .jpg; for example, i = 5 is photos/2026/summer/file
    // 5.txt in the first run.
    for (int i = 0; i < 1000; ++i) {
        const fs::path path = fs::path(folders[i % 4]).make_preferred() /
                              ("file " + std::to_string(i) + (i % 3 ? ".txt" : ".jpg"));
        for (const fs::path& file : {source / path, versions /
                                                        runs[i < 700   ? 0
                                                             : i < 900 ? 1
                                                                       : 2] /
                                                        path}) {
            fs::create_directories(file.parent_path());
            // The size is (i*37 % 5000) + 100; for example, i = 200 gives 7400 % 5000 = 2400, so
            // 2500 bytes.
            std::ofstream(file) << std::string(std::size_t(100 + i * 37 % 5000), 'x');
        }
    }
    win32ui::RestoreWindow window(platform::QuietChannel());
    const auto text = [](const fs::path& path) {
        const auto u8 = path.u8string();
        return std::string(u8.begin(), u8.end());
    };
    window.Show(nullptr, text(source), text(root / "backup"));
    MSG message;
    // The loop stops once the window is no longer visible, or when GetMessageW returns 0 for
    // WM_QUIT or -1 on failure.
    while (IsWindowVisible(window.handle()) && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!win32ui::DialogMessage(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return 0;
}
