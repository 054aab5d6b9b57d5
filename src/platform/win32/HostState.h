#pragma once

#include <map>

#include "platform/HostFileSystem.h"
#include "platform/win32/WinError.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>

// The Windows file-system layer's own pieces, shared by its files: handles, times, the
// facts of one entry, paths in the \\?\ form, and the state a host object keeps.
namespace platform::win32 {

// The attribute bits a copy carries and the comparison looks at.
constexpr DWORD kCopiedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                    FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// 100-nanosecond steps between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDifference = 116444736000000000LL;
constexpr std::int64_t kTicksPerSecond = 10000000;

inline HANDLE handleOf(const Folder& folder) {
    return reinterpret_cast<HANDLE>(folder.handle());
}

class Handle {
  public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (valid())
            CloseHandle(handle_);
        handle_ = handle;
    }
    // Closing is where some network file systems report a failed write.
    std::error_code close() {
        const HANDLE handle = release();
        return CloseHandle(handle) ? std::error_code{} : LastWindowsError();
    }

  private:
    HANDLE handle_;
};

std::int64_t ticksOf(const FILETIME& time);
FILETIME fileTime(std::int64_t seconds, std::int64_t nanoseconds);
// Whole seconds since 1970 rounded down, and the nanoseconds past them.
void splitTime(const FILETIME& time, std::int64_t& seconds, std::int64_t& nanoseconds);

EntryKind kindOf(DWORD attributes, DWORD tag);
std::error_code factsOfHandle(HANDLE handle, FileFacts& out);

// The \\?\ form of a path the user gave: absolute, and free of the 260-character limit.
std::wstring longPath(const std::wstring& path);
// The path the folder was opened by, in the \\?\ form; for a handle this layer did not
// open, where the system says it is.
std::optional<std::wstring> pathOf(const Folder& folder);
// "\\?\C:" and "\\?\UNC\server\share", without a closing separator.
bool isRoot(const std::wstring& path);
std::wstring join(const std::wstring& folder, const std::wstring& name);
// The path of `name` in `folder`; fails for a name that is not one component the system
// can hold.
std::error_code pathIn(const Folder& folder, const std::string& name, std::wstring& out);

// What the layer knows of an open folder (OpenFolders.cpp): the path it was reached by,
// its volume, and the identity (file index) of each entry its last listing gave, by name.
using FileIdentities = std::unordered_map<std::string, std::uint64_t>;
void rememberFolder(HANDLE folder, std::wstring path, std::uint64_t volume);
void rememberListing(HANDLE folder, FileIdentities listed);
void forgetFolder(HANDLE folder);
std::optional<std::wstring> rememberedPath(HANDLE folder);
// Whether `opened` is the entry `folder` lists as `name`, the name matched as the volume
// matches names. A volume that cannot hold a name may store or find it as another ("d."
// as "d"): opening the one then reaches the other, which is a refused name
// (ERROR_INVALID_NAME), never that other entry.
std::error_code checkListed(const Folder& folder, const std::string& name, const FileFacts& opened);

// A copy in progress: its temporary file is held open, without sharing, by `file`, so
// that Exit in the middle of one can have it removed and a run of another process can
// tell it from a leftover.
struct InFlight {
    HANDLE file;
    std::wstring path;
    bool removed = false; // the program is ending: the copy must not take its name
};

} // namespace platform::win32

namespace platform {

struct FileSystem::HostState : HostStateBase<win32::InFlight> {
    std::map<std::uint64_t, bool> keepsTemporaryAttribute; // by volume
};

} // namespace platform

namespace platform::win32 {

CopyResult copyRegularFile(FileSystem::HostState& host, const Folder& src, const std::string& name,
                           const Folder& dst, const CopyInto& into, const CopyProgress& progress);

} // namespace platform::win32
