#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace win32ui {

// A drop-down of the machine's drives, each with its volume label ("c: [SYSTEM]") or, for
// a network drive, what it is connected to ("n: [\\server\share]"), set to the drive of
// the process's current folder. Labels are read off the window's thread, one drive each,
// since a drive that hangs holds its reader for as long as it hangs: a drive shows its
// letter alone until its label has come.
class DriveList {
  public:
    // What the list asks the system about its drives; tests stand in for a machine with
    // drives of their choosing.
    struct Probe {
        std::vector<std::wstring> (*roots)();
        UINT (*type)(const std::wstring& root);
        // The volume label; false when there is none to show.
        bool (*label)(const std::wstring& root, std::wstring& label);
        // What a network drive is connected to ("\\server\share"), from the local table.
        bool (*connection)(const std::wstring& root, std::wstring& remote);
    };
    static const Probe kSystem;
    static void SetProbe(const Probe& probe);

    explicit DriveList(HWND combo);
    ~DriveList();
    DriveList(const DriveList&) = delete;
    DriveList& operator=(const DriveList&) = delete;
    HWND handle() const { return combo_; }

    // The drive picked, as its root ("C:\"); empty when there is none.
    std::wstring Drive() const;
    // The folder the process holds as current on the drive of `root` (its root when none).
    static std::wstring CurrentFolderOn(const std::wstring& root);

    // What the readers found, and what reaches them from the list; kept by both, so
    // that a reader that comes back after the window has gone finds it still.
    struct Labels;

  private:
    static LRESULT CALLBACK Procedure(HWND combo, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR self);
    void showLabels();

    HWND combo_;
    std::vector<std::wstring> roots_;
    std::shared_ptr<Labels> labels_;
};

// The folder tree of one drive as a list: the chain from the root down to the current
// folder, then the current folder's subfolders, indented by depth. A double click opens
// the folder clicked; a single click only selects it.
class FolderList {
  public:
    explicit FolderList(HWND list);
    HWND handle() const { return list_; }

    const std::wstring& Path() const { return path_; }
    // Moves to `folder`; false (and nothing changes) when it is not a folder that can be
    // listed, such as one on a drive that is not ready. True also when it is already there.
    bool SetPath(const std::wstring& folder);
    // The folder of the row at `index` (for a double click on it); empty for no row.
    std::wstring PathAt(int index) const;

  private:
    void fill();

    HWND list_;
    std::wstring path_;
    std::vector<std::wstring> rows_;
};

} // namespace win32ui
