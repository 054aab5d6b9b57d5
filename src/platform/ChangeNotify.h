#pragma once

#include <cstdint>
#include <string>

// Folder change notifications in the handle-and-wait shape of the Windows calls the watcher
// is written for. A handle becomes signalled when a change of the filtered kinds happens in
// the folder and stays signalled until it is re-armed.
//
// Handles are positive numbers; 0 is never a handle and INVALID_HANDLE_VALUE means the
// folder could not be watched. The table behind them is not locked: use it from one thread
// (the user-interface thread).
namespace platform {

using ChangeHandle = std::int32_t;

inline constexpr ChangeHandle INVALID_HANDLE_VALUE = -1;

inline constexpr std::uint32_t WAIT_OBJECT_0 = 0;
inline constexpr std::uint32_t WAIT_TIMEOUT = 0x102;
inline constexpr std::uint32_t WAIT_FAILED = 0xFFFFFFFF;

// A file (not a folder) is created, deleted or renamed.
inline constexpr std::uint32_t FILE_NOTIFY_CHANGE_FILE_NAME = 0x1;
// A folder is created, deleted or renamed.
inline constexpr std::uint32_t FILE_NOTIFY_CHANGE_DIR_NAME = 0x2;
inline constexpr std::uint32_t FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x4;
inline constexpr std::uint32_t FILE_NOTIFY_CHANGE_SIZE = 0x8;
inline constexpr std::uint32_t FILE_NOTIFY_CHANGE_LAST_WRITE = 0x10;

// Opens a handle on the folder `path` (UTF-8); with `watchSubtree` false its subfolders'
// contents are not watched. Returns INVALID_HANDLE_VALUE when the folder is missing, is not
// a folder, may not be read, when the system's notification limits are reached, when `path`
// holds a NUL byte, and for requests the platform cannot honour (a filter with no kind or a
// kind outside the five above; on Linux also a whole subtree), so no caller waits on
// changes that would never be reported. On Windows these are the system's own calls.
ChangeHandle FindFirstChangeNotification(const std::string& path, bool watchSubtree,
                                         std::uint32_t filter);

// Re-arms a handle. A change that happened since it was last signalled signals it again
// at the next wait, without blocking. False for a handle that is not open.
bool FindNextChangeNotification(ChangeHandle handle);

// Waits at most `milliseconds` for the handle to be signalled: WAIT_OBJECT_0 when it is,
// WAIT_TIMEOUT when the time passed without a change, and WAIT_FAILED at once for a handle
// that is not open (0 and INVALID_HANDLE_VALUE included). A lost backlog of notifications
// (the system queue overflowed) counts as a change.
std::uint32_t WaitForSingleObject(ChangeHandle handle, std::uint32_t milliseconds);

// Closes the handle and releases what it holds. False for a handle that is not open.
bool FindCloseChangeNotification(ChangeHandle handle);

} // namespace platform
