// What the layer knows of each open folder beyond its handle: the path it was reached by,
// its volume, and the identity its last listing gave each entry. The system's own name for
// a handle (GetFinalPathNameByHandleW) cannot be trusted with names Win32 does not spell:
// Wine gives "d" for a folder named "d.", and the names inside it would then be looked up
// in "d". Every name is therefore reached from the path its folder was opened by, and what
// opens is checked against what the listing named.
#include "platform/win32/HostState.h"
#include "platform/win32/WideText.h"

#include <winternl.h>

#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK,
                                               PVOID, ULONG, FILE_INFORMATION_CLASS, BOOLEAN,
                                               PUNICODE_STRING, BOOLEAN);

namespace platform::win32 {
namespace {

struct Known {
    std::wstring path;
    std::uint64_t volume = 0;
    FileIdentities listed;
};

// Folders are opened and closed by the engine's run and the watcher's thread alike.
std::mutex& tableLock() {
    static std::mutex lock;
    return lock;
}

std::unordered_map<HANDLE, Known>& table() {
    static std::unordered_map<HANDLE, Known> known;
    return known;
}

// Some volumes (FAT, network shares) give no identity in a listing, or one that is not the
// file's: there only the name can be compared.
bool isKnownIdentity(std::uint64_t id) {
    return id != 0 && id != ~std::uint64_t(0);
}

constexpr NTSTATUS kNoMoreFiles = NTSTATUS(0x80000006L);

// What a fresh listing of `folder`, asked for `name` alone, gives for it: the volume
// matches the name its own way (letter case, and on some volumes trailing dots), so every
// entry it offers is looked at.
std::error_code listedAs(HANDLE folder, const std::wstring& name, const FileFacts& opened) {
    // A handle of its own: a directory handle keeps the first name it was asked for.
    constexpr DWORD kAccess = FILE_LIST_DIRECTORY | SYNCHRONIZE;
    Handle listing(ReOpenFile(folder, kAccess, kShareAll, FILE_FLAG_BACKUP_SEMANTICS));
    // Some network redirectors cannot reopen a handle; the folder's path serves there.
    if (const auto path = listing.valid() ? std::nullopt : rememberedPath(folder))
        listing.reset(CreateFileW(path->c_str(), kAccess, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!listing.valid())
        return LastWindowsError();
    std::wstring text = name;
    UNICODE_STRING mask{USHORT(text.size() * sizeof(wchar_t)),
                        USHORT(text.size() * sizeof(wchar_t)), text.data()};
    std::vector<std::uint64_t> buffer(8192);
    for (BOOLEAN restart = TRUE;; restart = FALSE) {
        IO_STATUS_BLOCK io{};
        const NTSTATUS status = NtQueryDirectoryFile(
            listing.get(), nullptr, nullptr, nullptr, &io, buffer.data(),
            ULONG(buffer.size() * sizeof buffer[0]), FileIdBothDirectoryInformation, FALSE,
            restart ? &mask : nullptr, restart);
        if (status != 0)
            break; // no such name (or no more): what was opened is not listed by it
        const auto* bytes = reinterpret_cast<const char*>(buffer.data());
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
            const int length = int(entry->FileNameLength / sizeof(wchar_t));
            const auto id = std::uint64_t(entry->FileId.QuadPart);
            if (CompareStringOrdinal(entry->FileName, length, name.data(), int(name.size()),
                                     TRUE) == CSTR_EQUAL &&
                (!isKnownIdentity(id) || id == opened.inode))
                return {};
            if (entry->NextEntryOffset == 0)
                break;
            bytes += entry->NextEntryOffset;
        }
    }
    return WindowsError(ERROR_INVALID_NAME);
}

} // namespace

void rememberFolder(HANDLE folder, std::wstring path, std::uint64_t volume) {
    std::lock_guard guard(tableLock());
    table().insert_or_assign(folder, Known{std::move(path), volume, {}});
}

void rememberListing(HANDLE folder, FileIdentities listed) {
    std::lock_guard guard(tableLock());
    if (auto it = table().find(folder); it != table().end())
        it->second.listed = std::move(listed);
}

void forgetFolder(HANDLE folder) {
    std::lock_guard guard(tableLock());
    table().erase(folder);
}

std::optional<std::wstring> rememberedPath(HANDLE folder) {
    std::lock_guard guard(tableLock());
    if (auto it = table().find(folder); it != table().end())
        return it->second.path;
    return std::nullopt;
}

std::error_code checkListed(const Folder& folder, const std::string& name,
                            const FileFacts& opened) {
    {
        std::lock_guard guard(tableLock());
        if (auto it = table().find(handleOf(folder)); it != table().end()) {
            // An entry of the folder lies on its volume (mount points are never entered).
            if (opened.device != it->second.volume)
                return WindowsError(ERROR_INVALID_NAME);
            const auto listed = it->second.listed.find(name);
            if (listed != it->second.listed.end() && listed->second == opened.inode)
                return {};
        }
    }
    // Not in the last listing as it is now (a name spelt in other letters, an entry made or
    // replaced since): the volume is asked.
    return listedAs(handleOf(folder), WideName(name), opened);
}

} // namespace platform::win32
