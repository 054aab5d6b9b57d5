// What a volume can hold, asked of the volume itself: letter case, times, links.
#include "platform/linux/HostState.h"
#include "platform/linux/TemporaryFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {

using posix::fdOf;
using posix::FileDescriptor;
using posix::lastError;
using posix::TemporaryFile;

bool FileSystem::HostState::isFuse(const Folder& folder) {
    struct stat st {};
    if (::fstat(fdOf(folder), &st) != 0)
        return false;
    if (auto it = fuse.find(st.st_dev); it != fuse.end())
        return it->second;
    constexpr unsigned long kFuseMagic = 0x65735546;
    struct statfs fsInfo {};
    const bool isFuse = ::fstatfs(fdOf(folder), &fsInfo) == 0 &&
                        static_cast<unsigned long>(fsInfo.f_type) == kFuseMagic;
    fuse.emplace(st.st_dev, isFuse);
    return isFuse;
}

bool FileSystem::HostState::setsLinkTimes(const Folder& folder) {
    struct stat st {};
    if (::fstat(fdOf(folder), &st) != 0)
        return true;
    if (auto it = linkTimes.find(st.st_dev); it != linkTimes.end())
        return it->second;
    TemporaryFile probe(*this, folder);
    if (::symlinkat("/nonexistent/.pellmora-link-probe", fdOf(folder), probe.name().c_str()) != 0)
        return true;
    const struct timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    const bool sets =
        ::utimensat(fdOf(folder), probe.name().c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
    linkTimes.emplace(st.st_dev, sets);
    return sets;
}

bool FileSystem::foldsNames(const Folder& folder) {
    // Make a file and look it up in another letter case: only a folding volume finds it.
    TemporaryFile probe(*host_, folder);
    FileDescriptor fd(::openat(fdOf(folder), probe.name().c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return false;
    std::string other = probe.name();
    std::transform(other.begin(), other.end(), other.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    // No file could bear that name but the probe itself, so finding it is enough; FUSE
    // volumes may give one file another number under each spelling.
    struct stat found {};
    return ::fstatat(fdOf(folder), other.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0;
}

TimeLimits FileSystem::timeLimits(const Folder& folder) {
    struct stat st {};
    if (::fstat(fdOf(folder), &st) != 0)
        return {};
    return host_->volumeTimeLimits(st.st_dev, [&]() -> std::optional<TimeLimits> {
        // Ask the volume itself, on a scratch file: times before 1902 and after 2038 too.
        TemporaryFile probe(*host_, folder);
        FileDescriptor fd(::openat(fdOf(folder), probe.name().c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd.get() < 0)
            return std::nullopt;
        constexpr std::int64_t kFarBack = -(std::int64_t(1) << 33); // 1697
        return ProbeTimeLimits(
            [&](std::int64_t seconds) -> std::optional<std::int64_t> {
                const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
                struct stat back {};
                if (::futimens(fd.get(), times) != 0 || ::fstat(fd.get(), &back) != 0)
                    return std::nullopt;
                return std::int64_t(back.st_mtim.tv_sec);
            },
            kFarBack);
    });
}

namespace {

// The line of /proc/self/mountinfo for the mount `mountId`: its mount point, file-system
// type and source, as the kernel writes them (spaces escaped).
struct MountLine {
    std::string mountPoint, type, source;
};

std::optional<MountLine> mountOf(std::uint64_t mountId) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::uint64_t id = 0;
        std::string parent, numbers, root, point, field;
        if (!(fields >> id >> parent >> numbers >> root >> point) || id != mountId)
            continue;
        // Optional fields run up to a lone "-"; the type and the source follow it.
        while (fields >> field && field != "-") {
        }
        MountLine found{point, {}, {}};
        fields >> found.type >> found.source;
        return found;
    }
    return std::nullopt;
}

// The file system's UUID as udev lists it, for the block device `device`.
std::string uuidOf(dev_t device) {
    DIR* dir = ::opendir("/dev/disk/by-uuid");
    if (!dir)
        return {};
    std::string uuid;
    while (const dirent* e = ::readdir(dir)) {
        struct stat st {};
        if (e->d_name[0] != '.' && ::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 &&
            S_ISBLK(st.st_mode) && st.st_rdev == device) {
            uuid = e->d_name;
            break;
        }
    }
    ::closedir(dir);
    return uuid;
}

} // namespace

std::string FileSystem::volumeOf(const Folder& folder) {
    struct statx sx {};
    if (::statx(fdOf(folder), "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0)
        return {};
    const dev_t device = ::makedev(sx.stx_dev_major, sx.stx_dev_minor);
    const std::optional<MountLine> mount =
        (sx.stx_mask & STATX_MNT_ID) ? mountOf(sx.stx_mnt_id) : std::nullopt;
    // A disk's own UUID follows it to any port and mount point. A FUSE volume (NTFS, exFAT)
    // has a device number of its own; its source names the disk.
    std::string uuid = uuidOf(device);
    struct stat source {};
    if (uuid.empty() && mount && mount->source.starts_with("/dev/") &&
        ::stat(mount->source.c_str(), &source) == 0 && S_ISBLK(source.st_mode))
        uuid = uuidOf(source.st_rdev);
    if (!uuid.empty())
        return "uuid:" + uuid;
    // Without udev's list: the file system's own identity, which some file systems draw
    // from the device number, so the mount point is kept beside it.
    struct statfs fsInfo {};
    if (::fstatfs(fdOf(folder), &fsInfo) != 0)
        return {};
    unsigned int fsid[2];
    static_assert(sizeof fsid == sizeof fsInfo.f_fsid);
    std::memcpy(fsid, &fsInfo.f_fsid, sizeof fsid);
    char text[64];
    std::snprintf(text, sizeof text, "fs:%lx:%08x%08x:", static_cast<unsigned long>(fsInfo.f_type),
                  fsid[0], fsid[1]);
    return text + (mount ? mount->mountPoint : std::to_string(device));
}

std::vector<std::string> FileSystem::mountPointsOf(const std::string& /*volume*/) {
    // A disk mounted elsewhere has another path here, which no one chose: not followed.
    return {};
}

std::error_code FileSystem::flush(const Folder& folder) {
    if (::syncfs(fdOf(folder)) != 0)
        return lastError();
    return {};
}

} // namespace platform
