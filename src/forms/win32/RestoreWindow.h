#pragma once

#include "controller/RestoreCatalog.h"
#include "engine/Versions.h"
#include "platform/RunChannel.h"

#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace win32ui {

// The versions kept in a destination, and their restoring into the source, on the system's
// own controls: a search box, the runs that kept versions (newest first, with how many files
// each kept), and a virtual list view of the chosen run's files and folders, so that 100,000
// rows cost nothing until drawn. "Restore Beside" is the default button (Enter); "Restore in
// Place..." asks first. The restore runs on a thread of its own and posts its end back, so
// the window answers meanwhile.
class RestoreWindow {
  public:
    // What a restore did goes to `channel`'s message box.
    explicit RestoreWindow(platform::RunChannel& channel) : channel_(channel) {}
    ~RestoreWindow();
    RestoreWindow(const RestoreWindow&) = delete;
    RestoreWindow& operator=(const RestoreWindow&) = delete;

    // Opens the window over `owner` (or brings it back) listing the versions kept in
    // `destination`, to be restored into `source`.
    void Show(HWND owner, const std::string& source, const std::string& destination);

    HWND handle() const { return window_; }
    HWND Control(int id) const { return GetDlgItem(window_, id); }
    bool Restoring() const { return worker_.joinable(); }
    const controller::RestoreCatalog& Catalog() const { return catalog_; }

    // Asks whether to replace files in the source, naming them; by default a message box
    // whose default answer is No.
    std::function<bool(const std::string& text)> confirm;

    enum Id {
        kSearchLabel = 10,
        kSearch,
        kRunsLabel,
        kRuns,
        kFilesLabel,
        kFiles,
        kStatus,
        kBeside,
        kInPlace
    };
    // Posted by the restore's thread when it has ended.
    static constexpr UINT kRestoreDone = WM_APP + 1;

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void create(HWND owner);
    void layout();
    void reload();
    void showRuns(const std::string& chosen);
    void showFiles();
    std::size_t currentRun() const;
    const controller::RestoreCatalog::Row* currentRow() const;
    void restore(FileSync::RestorePlace place);
    void finish();
    void setStatus(const std::string& text);
    void enableButtons();

    platform::RunChannel& channel_;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    int dpi_ = 96;
    HWND lastFocus_ = nullptr; // the control to give the focus back to
    std::string source_;
    std::string destination_;
    controller::RestoreCatalog catalog_;
    std::vector<std::size_t> runsShown_;
    std::vector<std::size_t> rowsShown_;
    std::wstring cell_; // the text the list view asked for last, alive until it asks again
    std::thread worker_;
    FileSync::RestorePlace place_ = FileSync::RestorePlace::Beside;
    FileSync::RestoreReport report_;
};

} // namespace win32ui
