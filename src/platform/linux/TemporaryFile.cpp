/*
 * Marks temporary files and reads those marks back, and gives finished files their names. A
 * TemporaryFile adds its folder and name to the host's in-flight list when built and removes that
 * entry when destroyed, unlinking the file unless commitAs succeeded. When the kernel or volume
 * refuses the direct call, renameNoReplace falls back to a lookup followed by a rename, and
 * linkUnnamed falls back to a /proc path.
 */
#include "platform/linux/TemporaryFile.h"

#include <cstdio>
#include <iterator>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform::posix {
namespace {

constexpr const char* kTemporaryMark = "user.pellmora.temporary";

} // namespace

void markTemporary(int fd) {
    ::fsetxattr(fd, kTemporaryMark, "1", 1, 0);
    struct stat st {};
    // Only the permission bits (07777) are kept, with the sticky bit added, and the mode is left
    // alone if the bit is already set; the sticky bit marks even volumes where the attribute could
    // not be set.
    if (::fstat(fd, &st) == 0 && !(st.st_mode & S_ISVTX))
        ::fchmod(fd, (st.st_mode & 07777) | S_ISVTX);
}

void unmarkTemporary(int fd) {
    ::fremovexattr(fd, kTemporaryMark);
    struct stat st {};
    // Masking to 07777 before dropping the bit turns, for example, 01600 into 0600.
    if (::fstat(fd, &st) == 0 && (st.st_mode & S_ISVTX))
        ::fchmod(fd, st.st_mode & 07777 & ~mode_t(S_ISVTX));
}

bool isMarkedTemporary(const Folder& folder, const std::string& name, const struct stat& st) {
    if (!S_ISREG(st.st_mode))
        return false; // a link is a copy of a link: it can hold no mark
    // The sticky bit alone decides, so most leftovers need no open.
    if (st.st_mode & S_ISVTX)
        return true;
    FileDescriptor fd(
        ::openat(fdOf(folder), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    if (::fgetxattr(fd.get(), kTemporaryMark, nullptr, 0) >= 0)
        return true;
    // With no attribute support (ENOTSUP), only an owner-only file such as mode 0600 counts as
    // marked; any other error means unmarked.
    return errno == ENOTSUP && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

TemporaryFile::TemporaryFile(FileSystem::HostState& host, const Folder& folder)
    : host_(host), folderFd_(fdOf(folder)), name_(host.newTemporaryName()) {
    host_.inFlight.push_back({folderFd_, name_});
    // List iterators stay valid as other entries come and go, so the destructor erases exactly
    // this entry.
    entry_ = std::prev(host_.inFlight.end());
}

TemporaryFile::~TemporaryFile() {
    // A committed file now lives under its target name, so it is not unlinked.
    if (!committed_)
        ::unlinkat(folderFd_, name_.c_str(), 0);
    host_.inFlight.erase(entry_);
}

std::error_code TemporaryFile::commitAs(const std::string& target, bool neverReplace) {
    if (neverReplace) {
        if (auto ec = renameNoReplace(folderFd_, name_, folderFd_, target))
            return ec;
    } else if (::renameat(folderFd_, name_.c_str(), folderFd_, target.c_str()) != 0) {
        return lastError();
    }
    // Set only after the rename succeeds, so a failed commit still leaves the destructor to remove
    // the temporary.
    committed_ = true;
    return {};
}

std::error_code renameNoReplace(int fromFd, const std::string& name, int toFd,
                                const std::string& newName) {
    if (::renameat2(fromFd, name.c_str(), toFd, newName.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    // EINVAL or ENOSYS means the flag or the call is unsupported; any other error, EEXIST
    // included, is the answer.
    if (errno != EINVAL && errno != ENOSYS)
        return lastError();
    // Volumes that do not take the flag (FUSE drivers, mostly): the name is looked at
    // first, which leaves only the moment between the two calls open.
    struct stat st {};
    if (::fstatat(toFd, newName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return std::make_error_code(std::errc::file_exists);
    if (errno != ENOENT)
        return lastError();
    if (::renameat(fromFd, name.c_str(), toFd, newName.c_str()) != 0)
        return lastError();
    return {};
}

std::error_code linkUnnamed(FileSystem::HostState& host, int fd, const Folder& dst,
                            const std::string& name) {
    if (host.linkByDescriptor) {
        if (::linkat(fd, "", fdOf(dst), name.c_str(), AT_EMPTY_PATH) == 0)
            return {};
        if (errno != ENOENT && errno != EPERM)
            return lastError();
        // After ENOENT or EPERM the host stops trying AT_EMPTY_PATH, so later calls go straight to
        // /proc.
        host.linkByDescriptor = false;
    }
    // "/proc/self/fd/" is 14 characters and any int adds at most 11, which fits in 32.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, path, fdOf(dst), name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return lastError();
    return {};
}

} // namespace platform::posix
