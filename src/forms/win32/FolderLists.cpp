/*
 * Fills two Win32 controls used to pick a folder: DriveList, a drop-down of the machine's drive
 * roots, and FolderList, a list box showing the chain from a drive root down to the current
 * folder, followed by that folder's sorted subfolders. Drive facts come through a Probe held in a
 * file-level variable, so each DriveList asks whichever probe was set last. Volume labels are read
 * on detached threads. Each thread stores its result in a shared Labels block and posts
 * kLabelFound to the combo, whose subclass procedure then rewrites the rows on the window's
 * thread. FolderList keeps a table of paths that runs parallel to its rows, so PathAt maps a row
 * back to its folder.
 */
#include "forms/win32/FolderLists.h"

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <optional>
#include <thread>

#include <commctrl.h>
#include <winnetwk.h>

namespace win32ui {
namespace {

// Each root such as "C:\" ends with a null, and an empty string follows the last one. A failed
// call leaves the zeroed buffer, which yields no roots.
std::vector<std::wstring> SystemRoots() {
    std::vector<std::wstring> roots;
    wchar_t buffer[512] = {};
    const DWORD length = GetLogicalDriveStringsW(DWORD(std::size(buffer) - 1), buffer);
    for (const wchar_t* root = buffer; root < buffer + length && *root; root += wcslen(root) + 1)
        roots.emplace_back(root);
    return roots;
}

UINT SystemType(const std::wstring& root) {
    return GetDriveTypeW(root.c_str());
}

// Returns false both when the call fails and when the label is empty; in either case `label` is
// set to the buffer's text, which may be empty.
bool SystemLabel(const std::wstring& root, std::wstring& label) {
    wchar_t text[MAX_PATH + 1] = {};
    // A drive that is not ready (an empty card reader) answers without delay and no label.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const bool known = GetVolumeInformationW(root.c_str(), text, MAX_PATH + 1, nullptr, nullptr,
                                             nullptr, nullptr, 0) &&
                       text[0];
    SetErrorMode(oldMode);
    label = text;
    return known;
}

// WNetGetConnectionW takes the local name without a separator ("N:"). A drive that is not a
// network connection fails here and leaves `remote` untouched.
bool SystemConnection(const std::wstring& root, std::wstring& remote) {
    wchar_t text[MAX_PATH + 1] = {};
    DWORD size = DWORD(std::size(text));
    if (WNetGetConnectionW(root.substr(0, 2).c_str(), text, &size) != NO_ERROR || !text[0])
        return false;
    remote = text;
    return true;
}

// The probe in force for every DriveList built afterwards; SetProbe replaces it, and
// SetProbe(kSystem) puts the system's back.
DriveList::Probe probe = {SystemRoots, SystemType, SystemLabel, SystemConnection};

// Posted to the list by a reader that has found a label.
constexpr UINT kLabelFound = WM_APP + 0x4c;
// The same id is used to add and to remove the subclass, so the destructor and WM_NCDESTROY both
// remove this one.
constexpr UINT_PTR kSubclassId = 0x4c;

// "c:" as the drive list has always shown it, with the label when there is one.
std::wstring DriveCaption(const std::wstring& root, const std::wstring& label) {
    // Root "D:\" with label "DATA" gives "d: [DATA]"; an empty label gives "d:".
    std::wstring caption = root.substr(0, 2);
    if (!caption.empty())
        caption[0] = wchar_t(std::towlower(caption[0]));
    if (!label.empty())
        caption += L" [" + label + L"]";
    return caption;
}

// The first call asks for the size including the terminator; the second returns the count written
// without it, so the resize drops the trailing null. An unresolvable path gives an empty string.
std::wstring FullPath(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return {};
    std::wstring full(needed, L'\0');
    full.resize(GetFullPathNameW(path.c_str(), needed, full.data(), nullptr));
    return full;
}

// "C:\" keeps its separator; any other folder loses a trailing one.
std::wstring Tidy(std::wstring path) {
    // "C:\Data\" becomes "C:\Data", while "C:\" (three characters) is kept as it is.
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

// "C:\x\y" gives "C:\". A path without a drive letter keeps everything up to its first backslash;
// with no backslash at all, npos + 1 wraps to 0 and the result is empty.
std::wstring RootOf(const std::wstring& path) {
    if (path.size() >= 2 && path[1] == L':')
        return path.substr(0, 2) + L"\\";
    return path.substr(0, path.find(L'\\') + 1);
}

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
    // Avoids a doubled separator when `folder` is a root such as "C:\".
    return folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

bool IsFolderToShow(const WIN32_FIND_DATAW& found) {
    const std::wstring name = found.cFileName;
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..";
}

} // namespace

// `found` and `shown` have one slot per index of roots_. `shown` marks results already applied, so
// showLabels handles each drive only once.
struct DriveList::Labels {
    std::mutex mutex;
    // By drive: the label found, empty for none; nothing while it is being read.
    std::vector<std::optional<std::wstring>> found;
    std::vector<bool> shown;
};

const DriveList::Probe DriveList::kSystem = {SystemRoots, SystemType, SystemLabel,
                                             SystemConnection};

void DriveList::SetProbe(const Probe& replacement) {
    probe = replacement;
}

// Both vectors are sized before any reader starts, so readers only write into slots that already
// exist.
DriveList::DriveList(HWND combo)
    : combo_(combo), roots_(probe.roots()), labels_(std::make_shared<Labels>()) {
    labels_->found.resize(roots_.size());
    labels_->shown.resize(roots_.size(), false);
    SetWindowSubclass(combo_, &DriveList::Procedure, kSubclassId, DWORD_PTR(this));
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        const std::wstring& root = roots_[i];
        // A network drive's volume is not asked: an unreachable share would hold up its
        // reader for as long as the network takes to give up. What it is connected to is
        // known on this machine.
        std::wstring label;
        const UINT type = probe.type(root);
        // A network drive's caption carries its remote name in place of a label; if that lookup
        // fails, the caption is the letter alone.
        if (type == DRIVE_REMOTE && !probe.connection(root, label))
            label.clear();
        SendMessageW(combo_, CB_ADDSTRING, 0, LPARAM(DriveCaption(root, label).c_str()));
        // Network drives and roots without a folder get no reader, so their `found` slot stays
        // empty and showLabels never rewrites their row.
        if (type == DRIVE_REMOTE || type == DRIVE_NO_ROOT_DIR)
            continue;
        // The reader captures the shared Labels, the label function, the root, the index and the
        // handle by value, so it uses nothing owned by this DriveList. The mutex keeps its write
        // apart from showLabels' reads.
        std::thread([labels = labels_, read = probe.label, root, i, combo = combo_] {
            std::wstring found;
            // An empty stored label means "none"; showLabels marks it shown without rewriting the
            // row.
            if (!read(root, found))
                found.clear();
            {
                const std::lock_guard<std::mutex> lock(labels->mutex);
                labels->found[i] = found;
            }
            // Posted rather than sent, so the reader never waits on the window's thread; each post
            // makes showLabels scan every slot.
            PostMessageW(combo, kLabelFound, 0, 0);
        }).detach();
    }

    // Selects the drive of the process's current folder, compared case-insensitively. This relies
    // on row i of the combo being roots_[i].
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    const std::wstring here = RootOf(current);
    for (std::size_t i = 0; i < roots_.size(); ++i)
        if (CompareStringOrdinal(roots_[i].c_str(), -1, here.c_str(), -1, TRUE) == CSTR_EQUAL)
            SendMessageW(combo_, CB_SETCURSEL, i, 0);
}

// If the window was destroyed first, WM_NCDESTROY has already removed the subclass.
DriveList::~DriveList() {
    if (IsWindow(combo_))
        RemoveWindowSubclass(combo_, &DriveList::Procedure, kSubclassId);
}

LRESULT CALLBACK DriveList::Procedure(HWND combo, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR /*id*/, DWORD_PTR self) {
    // `self` is the DriveList pointer given to SetWindowSubclass.
    if (message == kLabelFound) {
        reinterpret_cast<DriveList*>(self)->showLabels();
        return 0;
    }
    // Removing the subclass on WM_NCDESTROY keeps it from outliving the combo that refers to this
    // DriveList.
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(combo, &DriveList::Procedure, kSubclassId);
    return DefSubclassProc(combo, message, wParam, lParam);
}

// The lock is held for the whole scan. A row is rewritten by deleting and reinserting at the same
// index, which can drop the selection, so the selection is read first and restored at the end.
void DriveList::showLabels() {
    const std::lock_guard<std::mutex> lock(labels_->mutex);
    const LRESULT picked = SendMessageW(combo_, CB_GETCURSEL, 0, 0);
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        if (!labels_->found[i] || labels_->shown[i])
            continue;
        labels_->shown[i] = true;
        if (labels_->found[i]->empty())
            continue;
        SendMessageW(combo_, CB_DELETESTRING, i, 0);
        SendMessageW(combo_, CB_INSERTSTRING, i,
                     LPARAM(DriveCaption(roots_[i], *labels_->found[i]).c_str()));
    }
    SendMessageW(combo_, CB_SETCURSEL, WPARAM(picked), 0);
}

std::wstring DriveList::Drive() const {
    // With no selection, CB_GETCURSEL returns -1, which gives an empty string.
    const LRESULT index = SendMessageW(combo_, CB_GETCURSEL, 0, 0);
    return index >= 0 && std::size_t(index) < roots_.size() ? roots_[std::size_t(index)]
                                                            : std::wstring();
}

// For example, "D:\" can give "D:\Work" if that is the process's folder on D:. A root shorter than
// two characters, or a failed lookup, returns the root itself.
std::wstring DriveList::CurrentFolderOn(const std::wstring& root) {
    if (root.size() < 2)
        return root;
    // "X:" alone names the current folder the process keeps for that drive.
    const std::wstring current = FullPath(root.substr(0, 2));
    return current.empty() ? root : current;
}

FolderList::FolderList(HWND list) : list_(list) {
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    SetPath(current);
}

// The path is resolved and trimmed, then must be a folder whose listing can be opened. The handle
// is only a test and is closed at once; fill lists the folder again. The error mode keeps a
// not-ready drive from raising a system dialog.
bool FolderList::SetPath(const std::wstring& folder) {
    if (folder.empty())
        return false;
    const std::wstring path = Tidy(FullPath(folder));
    if (path.empty())
        return false;
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    WIN32_FIND_DATAW found{};
    HANDLE listing =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
            ? FindFirstFileW(Join(path, L"*").c_str(), &found)
            : INVALID_HANDLE_VALUE;
    SetErrorMode(oldMode);
    if (listing == INVALID_HANDLE_VALUE)
        return false;
    FindClose(listing);
    // The comparison is exact, so a spelling that differs only in case refills the list.
    if (path == path_)
        return true;
    path_ = path;
    fill();
    return true;
}

std::wstring FolderList::PathAt(int index) const {
    // -1 (no selection) or any index past the rows gives an empty string.
    return index >= 0 && std::size_t(index) < rows_.size() ? rows_[std::size_t(index)]
                                                           : std::wstring();
}

// Every row goes through `add`, which keeps rows_ in step with the list box. Redraw stays off
// while rebuilding, and one repaint follows.
void FolderList::fill() {
    rows_.clear();
    SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    auto add = [this](const std::wstring& caption, const std::wstring& path, int depth) {
        // Three spaces per level: depth 2 gets six spaces.
        const std::wstring row = std::wstring(std::size_t(depth) * 3, L' ') + caption;
        SendMessageW(list_, LB_ADDSTRING, 0, LPARAM(row.c_str()));
        rows_.push_back(path);
    };

    const std::wstring root = RootOf(path_);
    add(root, root, 0);
    int depth = 0;
    std::wstring walked = root;
    // For "C:\A\B" the root is "C:\" and `at` starts at 3. The first pass finds "A" (walked
    // "C:\A", depth 1); the second finds no further separator, clamps `end` to 6, takes "B"
    // (walked "C:\A\B", depth 2), and `at` becomes 7, which ends the loop.
    for (std::size_t at = root.size(); at < path_.size();) {
        const std::size_t end = std::min(path_.find(L'\\', at), path_.size());
        walked = Join(walked, path_.substr(at, end - at));
        add(path_.substr(at, end - at), walked, ++depth);
        at = end + 1;
    }
    // The last chain row is the current folder itself; for "C:\A\B" it is index 2.
    const int current = int(rows_.size()) - 1;

    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    // The directory filter is a hint that not every file system honours, so IsFolderToShow still
    // checks the attribute and drops "." and "..".
    HANDLE listing = FindFirstFileExW(Join(path_, L"*").c_str(), FindExInfoBasic, &found,
                                      FindExSearchLimitToDirectories, nullptr, 0);
    if (listing != INVALID_HANDLE_VALUE) {
        do {
            if (IsFolderToShow(found))
                names.emplace_back(found.cFileName);
        } while (FindNextFileW(listing, &found));
        FindClose(listing);
    }
    // An ordinal, case-insensitive sort, so the order depends neither on locale nor on the order
    // the file system returns.
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    });
    for (const std::wstring& name : names)
        add(name, Join(path_, name), depth + 1);

    // Selects the current folder's row and scrolls it to the top.
    SendMessageW(list_, LB_SETCURSEL, WPARAM(current), 0);
    SendMessageW(list_, LB_SETTOPINDEX, WPARAM(current), 0);
    SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list_, nullptr, TRUE);
}

} // namespace win32ui
