// The change journal's notifications on Windows: one ReadDirectoryChangesW over the whole
// subtree of each top folder, read with overlapped I/O so that taking changes never waits.
#include "platform/FolderWatch.h"
#include "platform/win32/HostState.h"
#include "platform/win32/WideText.h"

#include <winioctl.h>
#include <winternl.h>

#include <algorithm>
#include <array>
#include <cwctype>
#include <memory>
#include <optional>

namespace platform {
namespace {

using win32::Handle;
using win32::handleOf;

constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                          FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                          FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION;
// What the system keeps for a watch between two reads; more changes than fit in it before
// the next read are lost, and the read says so (a walk of everything follows).
constexpr DWORD kBufferBytes = 64 * 1024;

// Wine (8 at least) keeps the old place of a folder that was moved: later changes below it
// are reported under its old name, and once it is deleted its stale entry can be taken by a
// new folder that reuses its inode number, whose own changes are then never reported. Its
// tables start anew once every watch is closed, and a walk opens each folder again: after
// a move, the next run walks everything with new watches.
const bool kMovesLeaveOldNames =
    GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;

// FILE_REMOTE_DEVICE of the driver kit's headers.
constexpr ULONG kRemoteDevice = 0x10;

std::string describe(DWORD code) {
    return win32::WindowsError(code).message();
}

bool startsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
    for (std::size_t i = 0; prefix[i]; ++i)
        if (i >= text.size() || std::towupper(text[i]) != std::towupper(prefix[i]))
            return false;
    return true;
}

// Why changes on the folder's volume cannot be heard of, or nothing when they can. Network
// shares report only what passes through this machine's redirector, not what the server or
// its other clients do. User-mode file systems (FUSE through WinFsp, Dokan) serve files
// their own server may change without the system hearing of it, as FUSE does on Linux.
std::string silentVolume(const Folder& folder) {
    IO_STATUS_BLOCK status{};
    FILE_FS_DEVICE_INFORMATION device{};
    if (NtQueryVolumeInformationFile(handleOf(folder), &status, &device, sizeof device,
                                     FileFsDeviceInformation) == 0 &&
        ((device.Characteristics & kRemoteDevice) ||
         device.DeviceType == FILE_DEVICE_NETWORK_FILE_SYSTEM))
        return "a network volume does not report changes";
    if (const auto path = win32::pathOf(folder)) {
        std::wstring root(path->size() + 1, L'\0');
        if (GetVolumePathNameW(path->c_str(), root.data(), DWORD(root.size()))) {
            root.resize(wcslen(root.c_str()));
            // "C:\" rather than "\\?\C:\": the drive type is kept by drive letter (Wine
            // answers "fixed" for the long form of a network drive).
            if (root.size() == 7 && root.rfind(L"\\\\?\\", 0) == 0 && root[5] == L':')
                root.erase(0, 4);
            if (GetDriveTypeW(root.c_str()) == DRIVE_REMOTE)
                return "a network volume does not report changes";
        }
        if (path->rfind(L"\\\\?\\UNC\\", 0) == 0)
            return "a network volume does not report changes";
    }
    std::array<wchar_t, MAX_PATH + 1> system{};
    if (GetVolumeInformationByHandleW(handleOf(folder), nullptr, 0, nullptr, nullptr, nullptr,
                                      system.data(), DWORD(system.size()))) {
        const std::wstring name(system.data());
        for (const wchar_t* silent : {L"NFS", L"FUSE", L"WinFsp", L"Dokan", L"9P"})
            if (startsWithNoCase(name, silent))
                return "a " + win32::Utf8(name) + " volume does not report changes";
    }
    return {};
}

struct Identity {
    DWORD volume = 0;
    std::uint64_t index = 0;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    return Identity{info.dwVolumeSerialNumber,
                    (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// One top folder and its subtree, with the read that is under way on it.
struct Watch {
    std::int64_t id = -1;
    Identity identity;
    Handle folder;
    Handle event;
    OVERLAPPED overlapped{};
    // DWORD-aligned, as the records in it must be.
    std::unique_ptr<DWORD[]> buffer{new DWORD[kBufferBytes / sizeof(DWORD)]};
    bool reading = false;

    Watch() = default;
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    ~Watch() { cancel(); }

    DWORD read() {
        ResetEvent(event.get());
        overlapped = OVERLAPPED{};
        overlapped.hEvent = event.get();
        if (!ReadDirectoryChangesW(folder.get(), buffer.get(), kBufferBytes, TRUE, kFilter, nullptr,
                                   &overlapped, nullptr))
            return GetLastError();
        reading = true;
        return ERROR_SUCCESS;
    }

    // The buffer must outlive the read the system writes into: wait for the cancellation.
    void cancel() {
        if (!reading)
            return;
        CancelIoEx(folder.get(), &overlapped);
        DWORD bytes = 0;
        GetOverlappedResult(folder.get(), &overlapped, &bytes, TRUE);
        reading = false;
    }
};

class DirectoryChanges final : public FolderWatch {
  public:
    bool coversSubtree() const override { return true; }

    std::int64_t add(const Folder& folder, std::string& why) override {
        why = silentVolume(folder);
        if (!why.empty())
            return -1;
        // A handle of its own on the same folder (not on its path, which may lead elsewhere
        // by now), opened for overlapped reads and sharing everything, so the watch never
        // stands in the way of a rename or delete.
        auto watch = std::make_unique<Watch>();
        watch->folder.reset(ReOpenFile(handleOf(folder), FILE_LIST_DIRECTORY, win32::kShareAll,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED));
        if (!watch->folder.valid()) {
            why = win32::LastWindowsError().message();
            return -1;
        }
        const auto identity = identityOf(watch->folder.get());
        if (!identity) {
            why = win32::LastWindowsError().message();
            return -1;
        }
        for (const auto& other : watches_)
            if (other->identity == *identity)
                return other->id;
        watch->identity = *identity;
        watch->event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!watch->event.valid()) {
            why = win32::LastWindowsError().message();
            return -1;
        }
        // The read is under way before the caller lists the folder, so no later change is
        // missed.
        if (const DWORD error = watch->read()) {
            why = describe(error);
            return -1;
        }
        watch->id = nextId_++;
        watches_.push_back(std::move(watch));
        return watches_.back()->id;
    }

    void remove(std::int64_t id) override {
        std::erase_if(watches_, [id](const auto& w) { return w->id == id; });
    }

    void take(std::vector<FolderChange>& out) override {
        // A wait, even of no time, lets the system finish the reads whose changes are in
        // (Wine hands a finished read over only then).
        wait(0);
        for (auto it = watches_.begin(); it != watches_.end();) {
            if (drain(**it, out)) {
                ++it;
            } else {
                // The watch has ended (its folder deleted, say): the caller hears of it once.
                out.push_back({FolderChange::Kind::WatchLost, (*it)->id, {}});
                it = watches_.erase(it);
            }
        }
    }

    bool wait(int milliseconds) override {
        std::vector<HANDLE> events;
        for (const auto& w : watches_)
            if (w->reading && events.size() < MAXIMUM_WAIT_OBJECTS)
                events.push_back(w->event.get());
        if (events.empty()) {
            // Every watch has ended: the time still passes, so a caller waiting in a loop
            // does not spin.
            Sleep(DWORD(std::max(milliseconds, 0)));
            return false;
        }
        const DWORD woke = WaitForMultipleObjects(DWORD(events.size()), events.data(), FALSE,
                                                  DWORD(std::max(milliseconds, 0)));
        return woke < WAIT_OBJECT_0 + events.size();
    }

  private:
    // Takes every finished read of `watch` and starts the next; false when it cannot go on.
    static bool drain(Watch& watch, std::vector<FolderChange>& out) {
        for (;;) {
            DWORD bytes = 0;
            if (!GetOverlappedResult(watch.folder.get(), &watch.overlapped, &bytes, FALSE)) {
                const DWORD error = GetLastError();
                if (error == ERROR_IO_INCOMPLETE)
                    return true;
                watch.reading = false;
                // More changes than the system could keep: they are lost, not the watch.
                if (error != ERROR_NOTIFY_ENUM_DIR)
                    return false;
                out.push_back({FolderChange::Kind::Overflow, watch.id, {}});
            } else {
                watch.reading = false;
                // A read that finishes with nothing in it lost its changes the same way.
                if (bytes == 0)
                    out.push_back({FolderChange::Kind::Overflow, watch.id, {}});
                else
                    parse(watch, bytes, out);
            }
            if (watch.read() != ERROR_SUCCESS)
                return false;
        }
    }

    static std::optional<std::wstring> topPath(const Watch& watch) {
        Folder view(reinterpret_cast<NativeHandle>(watch.folder.get()));
        auto top = win32::pathOf(view);
        view.release(); // the watch's handle, not the view's to close
        return top;
    }

    // Whether `name` is a file now. A folder, or something gone by now, may have been a
    // folder when it moved.
    static bool isFile(const Watch& watch, const std::wstring& name) {
        const auto top = topPath(watch);
        if (!top)
            return false;
        const DWORD attributes = GetFileAttributesW(win32::join(*top, name).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    // The system may give a name in its short 8.3 form, which the walk never lists: each
    // folder on the way is asked for its long name while it still exists.
    static std::wstring longName(const Watch& watch, const std::wstring& name) {
        if (name.find(L'~') == std::wstring::npos)
            return name;
        const auto top = topPath(watch);
        if (!top)
            return name;
        std::wstring path = *top;
        std::wstring out;
        for (std::size_t start = 0; start <= name.size();) {
            std::size_t end = name.find(L'\\', start);
            if (end == std::wstring::npos)
                end = name.size();
            std::wstring part = name.substr(start, end - start);
            path = win32::join(path, part);
            if (part.find(L'~') != std::wstring::npos) {
                std::wstring full(path.size() + MAX_PATH, L'\0');
                const DWORD length =
                    GetLongPathNameW(path.c_str(), full.data(), DWORD(full.size()));
                if (length > 0 && length < full.size()) {
                    full.resize(length);
                    const std::size_t slash = full.find_last_of(L'\\');
                    part = full.substr(slash + 1);
                    path = full;
                }
            }
            out += (out.empty() ? L"" : L"\\") + part;
            start = end + 1;
        }
        return out;
    }

    static void parse(const Watch& watch, DWORD bytes, std::vector<FolderChange>& out) {
        const auto* base = reinterpret_cast<const unsigned char*>(watch.buffer.get());
        // An old name not followed by its new one: moved out of the tree.
        bool movedAway = false;
        for (DWORD at = 0; at + sizeof(FILE_NOTIFY_INFORMATION) <= bytes;) {
            const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + at);
            const std::wstring name(record->FileName, record->FileNameLength / sizeof(wchar_t));
            FolderChange change;
            change.watch = watch.id;
            change.kind = record->Action == FILE_ACTION_MODIFIED ? FolderChange::Kind::Modified
                                                                 : FolderChange::Kind::Renamed;
            change.path = win32::NameUtf8(longName(watch, name));
            if (kMovesLeaveOldNames) {
                const bool newName = record->Action == FILE_ACTION_RENAMED_NEW_NAME;
                if (newName ? !isFile(watch, name) : movedAway)
                    out.push_back({FolderChange::Kind::Unreliable, watch.id, {}});
                movedAway = record->Action == FILE_ACTION_RENAMED_OLD_NAME;
            }
            out.push_back(std::move(change));
            if (record->NextEntryOffset == 0)
                break;
            at += record->NextEntryOffset;
        }
        if (movedAway)
            out.push_back({FolderChange::Kind::Unreliable, watch.id, {}});
    }

    std::vector<std::unique_ptr<Watch>> watches_;
    std::int64_t nextId_ = 1;
};

} // namespace

std::unique_ptr<FolderWatch> FolderWatch::Open() {
    return std::make_unique<DirectoryChanges>();
}

// Windows mounts volumes at reparse points, which the walk never follows.
std::vector<std::string> MountsBelow(const platform::Folder&) {
    return {};
}

} // namespace platform
