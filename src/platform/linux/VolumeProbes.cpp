// What a volume can hold, asked of the volume itself: letter case, times, links.
#include "platform/linux/HostState.h"
#include "platform/linux/TemporaryFile.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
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

std::error_code FileSystem::flush(const Folder& folder) {
    if (::syncfs(fdOf(folder)) != 0)
        return lastError();
    return {};
}

} // namespace platform
