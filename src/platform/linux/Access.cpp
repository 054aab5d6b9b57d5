// Who may read a copy: its permissions and group are the source's, never wider, and a
// folder is written into only when no other user can have put it there.
#include "platform/linux/HostState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::posix {

std::error_code giveAccess(FileSystem::HostState& host, int fd, const char* name,
                           const struct stat& now, const FileFacts& source, mode_t kept) {
    if (host.keepsNoModes.contains(now.st_dev))
        return {};
    auto restat = [&](struct stat& st) {
        return name ? ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) : ::fstat(fd, &st);
    };
    gid_t group = now.st_gid;
    if (group != source.group &&
        (name ? ::fchownat(fd, name, uid_t(-1), source.group, AT_SYMLINK_NOFOLLOW)
              : ::fchown(fd, uid_t(-1), source.group)) == 0) {
        // Some volumes take the call and keep their own group.
        struct stat changed {};
        if (restat(changed) == 0)
            group = changed.st_gid;
    }
    mode_t mode = (source.attributes & 0777) | kept;
    if (group != source.group)
        mode &= ~mode_t(S_IRWXG); // another group's members must not read what the source's may
    if (S_ISDIR(now.st_mode))
        mode |= now.st_mode & (S_ISGID | S_ISVTX); // the destination's own rules for new entries
    if ((now.st_mode & 07777) == mode)
        return {};
    if ((name ? ::fchmodat(fd, name, mode, AT_SYMLINK_NOFOLLOW) : ::fchmod(fd, mode)) != 0) {
        const int error = errno;
        if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS)
            host.keepsNoModes.insert(now.st_dev);
        return {error, std::system_category()};
    }
    // A volume that takes the call but keeps its own bits (FAT through FUSE, say) is not
    // asked again for every file of every run.
    struct stat set {};
    if (restat(set) == 0 && (set.st_mode & 0777) != (mode & 0777))
        host.keepsNoModes.insert(now.st_dev);
    return {};
}

} // namespace platform::posix

namespace platform {

using posix::fdOf;
using posix::lastError;

std::error_code FileSystem::matchAccess(const Folder& folder, const std::string& name,
                                        const FileFacts& source) {
    struct stat now {};
    if (::fstatat(fdOf(folder), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return lastError();
    if (!S_ISREG(now.st_mode))
        return {}; // a link has no permissions of its own
    return posix::giveAccess(*host_, fdOf(folder), name.c_str(), now, source, 0);
}

std::error_code FileSystem::matchFolderAccess(const Folder& folder, const FileFacts& source) {
    struct stat now {};
    if (::fstat(fdOf(folder), &now) != 0)
        return lastError();
    return posix::giveAccess(*host_, fdOf(folder), nullptr, now, source, S_IRWXU);
}

bool FileSystem::mayWriteInto(const Folder& folder, bool madeByThisRun) {
    struct stat st {};
    if (::fstat(fdOf(folder), &st) != 0)
        return false;
    // Root can read every copy anyway, and volumes mounted by root with fixed ownership
    // (FAT, exFAT, CIFS through fstab) show every folder as root's, often open to all.
    if (st.st_uid == ::geteuid() || st.st_uid == 0)
        return true;
    // Who may write through the group is the admin's choice (a setgid team folder); a
    // folder anyone may write into could be another user's trap.
    return !madeByThisRun && (st.st_mode & S_IWOTH) == 0;
}

} // namespace platform
