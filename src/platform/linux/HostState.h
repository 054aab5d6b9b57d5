#pragma once

#include "platform/HostFileSystem.h"

#include <cerrno>
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

// The Linux file-system layer's own pieces, shared by its files: descriptors, the facts
// of one stat, and the state a host object keeps between calls.
namespace platform::posix {

inline std::error_code lastError() {
    return {errno, std::system_category()};
}

inline int fdOf(const Folder& folder) {
    return int(folder.handle());
}

EntryKind kindOfMode(mode_t mode);
FileFacts factsOf(const struct stat& st);

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // close() is where some file systems report a failed write; it must be looked at.
    std::error_code close() {
        int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0 ? std::error_code{} : lastError();
    }

  private:
    int fd_;
};

// A copy in progress, so that an Exit in the middle of one (it runs inside the copy's
// pending-event calls) can remove the temporary file.
struct InFlight {
    int folderFd;
    std::string name;
};

// The first line of a text file; empty when it cannot be read.
std::string firstLine(const char* path);
// Field 22 of /proc/<pid>/stat: the process's start, in clock ticks since boot.
std::optional<std::uint64_t> processStart(const std::string& pid);
// When this boot began, in seconds since 1970; 0 when unknown.
std::uint64_t bootTime();

} // namespace platform::posix

namespace platform {

struct FileSystem::HostState : HostStateBase<posix::InFlight> {
    std::uint64_t bootSeconds = posix::bootTime();
    // Linking an unnamed file by descriptor needs a capability most users lack; the /proc
    // path does not, but needs /proc. Without either, copies go through temporary names.
    bool linkByDescriptor = ::geteuid() == 0;
    bool linkByProc = ::access("/proc/self/fd", X_OK) == 0;

    std::map<std::uint64_t, bool> linkTimes; // by device
    std::map<std::uint64_t, bool> fuse;      // by device
    std::set<std::uint64_t> keepsNoModes;    // devices that do not keep the bits they are given

    // Whether the volume of `folder` sets a link's own time: tried once per volume on a
    // link that leads nowhere, so a volume that follows links has nothing to change.
    bool setsLinkTimes(const Folder& folder);
    bool isFuse(const Folder& folder);

    // Data in `in` from `done` on, in chunks with `progress` between them. A sparse
    // source keeps its holes: only the ranges that hold data are copied.
    // `step` tells which side a failure came from.
    std::error_code copyData(int in, int out, const struct stat& source,
                             const CopyProgress& progress, CopyStep& step);
    std::error_code copyRange(int in, int out, off_t from, off_t to, std::uint64_t& done,
                              std::uint64_t size, const CopyProgress& progress, CopyStep& step);
    std::error_code copyByReadWrite(int in, int out, off_t from, off_t to, std::uint64_t& done,
                                    std::uint64_t size, const CopyProgress& progress,
                                    CopyStep& step);
};

} // namespace platform

namespace platform::posix {

CopyResult copyRegularFile(FileSystem::HostState& host, const Folder& src, const std::string& name,
                           const Folder& dst, const CopyInto& into, const CopyProgress& progress);
// Gives the file `name` in the folder `fd`, or the open file `fd` itself when `name` is
// null, the permissions of `source` with `kept` added, and its group where the user may
// give it; where not, the group's bits are cleared. `now` is the file's stat.
std::error_code giveAccess(FileSystem::HostState& host, int fd, const char* name,
                           const struct stat& now, const FileFacts& source, mode_t kept);
CopyResult copyLink(FileSystem::HostState& host, const Folder& src, const std::string& name,
                    const FileFacts& listed, const Folder& dst, const CopyInto& into);

} // namespace platform::posix
