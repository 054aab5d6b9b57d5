// The Linux file-system layer: folders are open descriptors, and every entry is reached
// relative to one. Copying, the temporary file, the volume probes and the leftovers of
// other runs each have a file of their own beside this one.
#include "platform/linux/HostState.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace posix {

// Only the read, write and execute bits for owner, group and others reach FileFacts::attributes: a
// mode of 04755 keeps 0755, dropping setuid, setgid and sticky.
constexpr std::uint32_t kPermissionBits = 0777;

EntryKind kindOfMode(mode_t mode) {
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISLNK(mode))
        return EntryKind::Symlink;
    return EntryKind::Special;
}

// Turns one stat result into FileFacts, keeping nanosecond times. For a symlink, size is the
// length of its target path, which copyLink relies on when it reads the link.
FileFacts factsOf(const struct stat& st) {
    FileFacts f;
    f.kind = kindOfMode(st.st_mode);
    f.modifiedSeconds = st.st_mtim.tv_sec;
    f.modifiedNanoseconds = st.st_mtim.tv_nsec;
    f.accessedSeconds = st.st_atim.tv_sec;
    f.accessedNanoseconds = st.st_atim.tv_nsec;
    f.size = static_cast<std::uint64_t>(st.st_size);
    f.attributes = st.st_mode & kPermissionBits;
    f.device = st.st_dev;
    f.inode = st.st_ino;
    f.owner = st.st_uid;
    f.group = st.st_gid;
    f.links = static_cast<std::uint32_t>(st.st_nlink);
    return f;
}

} // namespace posix

using posix::factsOf;
using posix::fdOf;
using posix::kindOfMode;
using posix::lastError;

// The handle is the descriptor number itself.
void CloseFolderHandle(NativeHandle handle) {
    ::close(int(handle));
}

FileSystem::FileSystem() : host_(std::make_unique<HostState>()) {}
FileSystem::~FileSystem() = default;

std::error_code FileSystem::openFolder(const std::string& path, Folder& out) {
    // An empty path makes open fail with ENOENT, and that error is returned.
    int fd = ::open(path.empty() ? "" : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    out = Folder(fd);
    return {};
}

std::error_code FileSystem::openSubfolder(const Folder& parent, const std::string& name,
                                          Folder& out) {
    // O_NOFOLLOW makes a link standing in the subfolder's place fail rather than be followed, and
    // O_DIRECTORY makes a plain file fail with ENOTDIR.
    int fd = ::openat(fdOf(parent), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    out = Folder(fd);
    return {};
}

// Opens ".." and compares its device and inode with the folder's own. At the root, ".." is the
// root again, so a match means there is no parent.
std::error_code FileSystem::openParent(const Folder& folder, Folder& out) {
    struct stat self {
    }, parent{};
    int fd = ::openat(fdOf(folder), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    Folder opened(fd);
    if (::fstat(fdOf(folder), &self) != 0 || ::fstat(fd, &parent) != 0)
        return lastError();
    if (self.st_dev == parent.st_dev && self.st_ino == parent.st_ino)
        return std::make_error_code(std::errc::no_such_file_or_directory); // the root
    out = std::move(opened);
    return {};
}

std::error_code FileSystem::listFolder(const Folder& folder, std::vector<Entry>& out) {
    out.clear();
    // Read straight from the kernel: opendir/fdopendir would stat the folder again, and a
    // walk over a large tree is mostly made of such calls.
    if (::lseek(fdOf(folder), 0, SEEK_SET) != 0)
        return lastError();
    alignas(struct dirent64) static char buffer[64 * 1024];
    for (;;) {
        // The rewind above lets the same descriptor be listed again. Each call then continues
        // where the last stopped, until it returns zero at the end.
        ssize_t n = ::getdents64(fdOf(folder), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        if (n == 0)
            return {};
        for (ssize_t at = 0; at < n;) {
            const auto* d = reinterpret_cast<const struct dirent64*>(buffer + at);
            // Records vary in length, so d_reclen, not the struct's size, steps to the next one.
            at += d->d_reclen;
            const char* name = d->d_name;
            // Skips only "." and "..". Names such as ".hidden" or "..x" are kept.
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            EntryKind kind;
            // The type comes from the listing itself where the file system reports it, which saves
            // a stat per entry. DT_UNKNOWN falls back to fstatat without following links.
            switch (d->d_type) {
            case DT_REG:
                kind = EntryKind::File;
                break;
            case DT_DIR:
                kind = EntryKind::Folder;
                break;
            case DT_LNK:
                kind = EntryKind::Symlink;
                break;
            case DT_UNKNOWN: {
                // Some file systems do not report the type in the listing.
                struct stat st {};
                if (::fstatat(fdOf(folder), name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                    kind = kindOfMode(st.st_mode);
                else if (errno == ENOENT)
                    continue; // gone since the listing
                else
                    kind = EntryKind::Unknown;
                break;
            }
            default:
                // Devices, FIFOs and sockets all become Special.
                kind = EntryKind::Special;
            }
            out.push_back({name, kind});
        }
    }
}

// Links are not followed, so a symlink yields its own facts, not its target's.
std::error_code FileSystem::stat(const Folder& folder, const std::string& name, FileFacts& out) {
    struct stat st {};
    if (::fstatat(fdOf(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return lastError();
    out = factsOf(st);
    return {};
}

std::error_code FileSystem::folderFacts(const Folder& folder, FileFacts& out) {
    struct stat st {};
    if (::fstat(fdOf(folder), &st) != 0)
        return lastError();
    out = factsOf(st);
    return {};
}

// Private until filled: in a folder others can write to, another user could otherwise
// open the new folder and read each copy as it is put there.
std::error_code FileSystem::makeFolder(const std::string& path, std::uint32_t /*attributes*/) {
    // The attributes argument is not used: the mode is always 0700, less the umask.
    if (::mkdir(path.c_str(), S_IRWXU) != 0)
        return lastError();
    return {};
}

std::error_code FileSystem::makeSubfolder(const Folder& parent, const std::string& name,
                                          std::uint32_t /*attributes*/) {
    if (::mkdirat(fdOf(parent), name.c_str(), S_IRWXU) != 0)
        return lastError();
    return {};
}

CopyResult FileSystem::copyEntry(const Folder& src, const std::string& name,
                                 const FileFacts& listed, const Folder& dst, const CopyInto& into,
                                 const CopyProgress& progress) {
    // Dispatches on the kind seen at listing time. copyRegularFile checks again and fails with
    // NotAFile should a regular file have become something else. Folders and special entries fail
    // here with NotAFile.
    switch (listed.kind) {
    case EntryKind::File:
        return posix::copyRegularFile(*host_, src, name, dst, into, progress);
    case EntryKind::Symlink:
        return posix::copyLink(*host_, src, name, listed, dst, into);
    default:
        return FailedCopy(CopyStep::ReadSource, CopyErrc::NotAFile);
    }
}

std::error_code FileSystem::checkReadable(const Folder& folder, const std::string& name) {
    struct stat st {};
    if (::fstatat(fdOf(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return lastError();
    // A link is checked by reading the link itself, never its target. A one-byte buffer is enough,
    // since a truncated read still succeeds.
    if (S_ISLNK(st.st_mode)) {
        char target[1];
        return ::readlinkat(fdOf(folder), name.c_str(), target, sizeof target) < 0
                   ? lastError()
                   : std::error_code();
    }
    // Non-blocking, so that a file that is no regular file by now cannot hang the check.
    const int fd =
        ::openat(fdOf(folder), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Opening is the whole test: the descriptor is closed at once, unread.
    if (fd < 0)
        return lastError();
    ::close(fd);
    return {};
}

std::error_code FileSystem::removeFile(const Folder& folder, const std::string& name) {
    // Without AT_REMOVEDIR this removes a file or link, and a folder fails with EISDIR.
    if (::unlinkat(fdOf(folder), name.c_str(), 0) != 0)
        return lastError();
    return {};
}

std::error_code FileSystem::removeFolder(const Folder& parent, const std::string& name) {
    // Removes only an empty folder: one with entries fails with ENOTEMPTY.
    if (::unlinkat(fdOf(parent), name.c_str(), AT_REMOVEDIR) != 0)
        return lastError();
    return {};
}

std::error_code FileSystem::setModifiedTime(const Folder& folder, const std::string& name,
                                            std::int64_t seconds, std::int64_t nanoseconds) {
    // UTIME_OMIT leaves the access time untouched, so only the modification time is set.
    // AT_SYMLINK_NOFOLLOW sets it on a link itself, not on its target.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    if (::utimensat(fdOf(folder), name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return lastError();
    return {};
}

FileSystem& HostFileSystem() {
    // One FileSystem for the process, built on the first call. Every later call returns that same
    // object.
    static FileSystem host;
    return host;
}

} // namespace platform
