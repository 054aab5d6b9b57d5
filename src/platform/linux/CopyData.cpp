// Copying one file or link: the data, by the kernel where it can, into an unnamed or
// temporary file that takes its name only once it is whole and carries the source's times.
#include "platform/CopyPace.h"
#include "platform/linux/HostState.h"
#include "platform/linux/TemporaryFile.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

using posix::lastError;

// The most one call moves: big enough that the kernel copies efficiently. How much each
// call asks for is paced by time (CopyPace), so that a pending Stop or Exit, and the
// window's events, are seen within a fraction of a second on a slow disk too.
constexpr std::size_t kCopyChunk = 8u << 20;
constexpr std::size_t kBufferSize = 1u << 20;

bool copyUnsupported(int error) {
    return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP ||
           error == EBADF || error == EPERM;
}

} // namespace

std::error_code FileSystem::HostState::copyByReadWrite(int in, int out, off_t from, off_t to,
                                                       std::uint64_t& done, std::uint64_t size,
                                                       const CopyProgress& progress,
                                                       CopyStep& step) {
    char* const bytes = copyBuffer(kBufferSize);
    CopyPace pace(kBufferSize);
    for (off_t at = from; at < to;) {
        ssize_t n =
            ::pread(in, bytes, std::size_t(std::min<off_t>(off_t(pace.next()), to - at)), at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            step = CopyStep::ReadSource;
            return lastError();
        }
        if (n == 0)
            break; // the source shrank; the check after the copy catches it
        for (ssize_t written = 0; written < n;) {
            ssize_t w = ::pwrite(out, bytes + written, std::size_t(n - written), at + written);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                step = CopyStep::WriteDestination;
                return lastError();
            }
            written += w;
        }
        at += n;
        done += std::uint64_t(n);
        if (pace.moved(std::uint64_t(n)) && done < size && progress)
            progress(done);
    }
    return {};
}

// The kernel copies the data where it can (no round trip through user space, and a
// reflink or server-side copy where the file system offers one).
std::error_code FileSystem::HostState::copyRange(int in, int out, off_t from, off_t to,
                                                 std::uint64_t& done, std::uint64_t size,
                                                 const CopyProgress& progress, CopyStep& step) {
    CopyPace pace(kCopyChunk);
    for (off_t at = from; at < to;) {
        loff_t inAt = at, outAt = at;
        ssize_t n = ::copy_file_range(in, &inAt, out, &outAt,
                                      std::size_t(std::min<off_t>(off_t(pace.next()), to - at)), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (!copyUnsupported(errno)) {
                // One call reads and writes; the destination's errors are the ones that
                // say so themselves.
                const bool destination =
                    errno == ENOSPC || errno == EDQUOT || errno == EROFS || errno == EFBIG;
                step = destination ? CopyStep::WriteDestination : CopyStep::ReadSource;
                return lastError();
            }
            return copyByReadWrite(in, out, at, to, done, size, progress, step);
        }
        if (n == 0)
            break; // the source shrank; the check after the copy catches it
        at += n;
        done += std::uint64_t(n);
        if (pace.moved(std::uint64_t(n)) && done < size && progress)
            progress(done);
    }
    return {};
}

std::error_code FileSystem::HostState::copyData(int in, int out, const struct stat& source,
                                                const CopyProgress& progress, CopyStep& step) {
    const off_t size = source.st_size;
    std::uint64_t done = 0;
    // Fewer blocks than the size needs: the file has holes. Copying its data ranges one by
    // one keeps them holes, where a plain copy would write them out as zeros in full.
    const bool sparse = std::uint64_t(source.st_blocks) * 512 < std::uint64_t(size);
    if (!sparse)
        return copyRange(in, out, 0, size, done, std::uint64_t(size), progress, step);
    for (off_t at = 0; at < size;) {
        off_t data = ::lseek(in, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                break; // only a hole is left
            // No hole search here: copy the rest in full.
            return copyRange(in, out, at, size, done, std::uint64_t(size), progress, step);
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            hole = size;
        hole = std::min(hole, size);
        if (auto ec = copyRange(in, out, data, hole, done, std::uint64_t(size), progress, step))
            return ec;
        at = hole;
    }
    // A trailing hole is made by the length alone.
    if (::ftruncate(out, size) != 0) {
        step = CopyStep::WriteDestination;
        return lastError();
    }
    return {};
}

} // namespace platform

namespace platform::posix {
namespace {

// How a replaced file was kept, so that a copy that then fails to take its name undoes it.
struct Kept {
    const Folder* in = nullptr; // kept by this copy in that folder
    bool moved = false;         // moved there, not linked
    bool already = false;       // kept there before (a copy retried)
    bool heldByOther = false;   // another user's entry the copy could not replace either
    bool any() const { return in || already; }
};

// Keeps the file standing at `name` in `dst` before a copy takes its name, as `into` asks:
// a second name in the keeping folder, or, on volumes without hard links (FAT, exFAT), the
// file itself moved there. At every moment it is under one name or the other.
std::error_code keepReplaced(const Folder& dst, const std::string& name, const CopyInto& into,
                             Kept& kept) {
    if (!into.keepReplaced || into.neverReplace)
        return {};
    struct stat standing {};
    if (::fstatat(fdOf(dst), name.c_str(), &standing, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? std::error_code() : lastError();
    // A folder is no earlier version of a file: the copy fails to take its place as before.
    if (S_ISDIR(standing.st_mode))
        return {};
    // Another user's entry in a folder whose sticky bit keeps it his can be neither kept
    // nor replaced: the copy fails at its name, as it would were nothing kept.
    struct stat folder {};
    const uid_t user = ::geteuid();
    if (user != 0 && standing.st_uid != user && ::fstat(fdOf(dst), &folder) == 0 &&
        (folder.st_mode & S_ISVTX) && folder.st_uid != user) {
        kept.heldByOther = true;
        return std::make_error_code(std::errc::operation_not_permitted);
    }
    const Folder* keepIn = nullptr;
    if (auto ec = into.keepReplaced(keepIn))
        return ec;
    // A link is linked as a link: linkat follows nothing without AT_SYMLINK_FOLLOW.
    if (::linkat(fdOf(dst), name.c_str(), fdOf(*keepIn), name.c_str(), 0) == 0) {
        kept.in = keepIn;
        return {};
    }
    const int linkError = errno;
    if (linkError == EEXIST) {
        // Kept already by this run (a copy retried after its name was taken): the same file.
        struct stat there {};
        if (::fstatat(fdOf(*keepIn), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            there.st_dev == standing.st_dev && there.st_ino == standing.st_ino) {
            kept.already = true;
            return {};
        }
        return std::make_error_code(std::errc::file_exists);
    }
    if (linkError != EPERM && linkError != EOPNOTSUPP && linkError != ENOSYS &&
        linkError != EMLINK && linkError != EINVAL)
        return std::error_code(linkError, std::generic_category());
    if (auto ec = renameNoReplace(fdOf(dst), name, fdOf(*keepIn), name))
        return ec;
    kept.in = keepIn;
    kept.moved = true;
    // FAT through FUSE stamps a renamed entry with the current time: the version keeps its own.
    const struct timespec times[2] = {standing.st_atim, standing.st_mtim};
    ::utimensat(fdOf(*keepIn), name.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return {};
}

// The copy did not take the name after all: the file it would have replaced stands as it
// was, and needs no version. Where that cannot be undone, the version stays: nothing is lost.
void undoKeep(const Folder& dst, const std::string& name, const Kept& kept) {
    if (!kept.in)
        return;
    if (kept.moved)
        renameNoReplace(fdOf(*kept.in), name, fdOf(dst), name);
    else
        ::unlinkat(fdOf(*kept.in), name.c_str(), 0);
}

bool unchangedSince(const struct stat& before, const struct stat& now) {
    return now.st_size == before.st_size && now.st_ino == before.st_ino &&
           now.st_mtim.tv_sec == before.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
           now.st_ctim.tv_sec == before.st_ctim.tv_sec &&
           now.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
}

} // namespace

CopyResult copyRegularFile(FileSystem::HostState& host, const Folder& src, const std::string& name,
                           const Folder& dst, const CopyInto& into, const CopyProgress& progress) {
    const std::string& target = into.name.empty() ? name : into.name;
    // O_NONBLOCK: should a FIFO have taken the file's place since the listing, opening it
    // must not wait for a writer.
    FileDescriptor in(
        ::openat(fdOf(src), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0)
        return FailedCopy(CopyStep::ReadSource, lastError());
    // The copy is checked against the file as it is now, when its copy begins: a file
    // that changed since the listing is simply copied as it now is.
    struct stat before {};
    if (::fstat(in.get(), &before) != 0)
        return FailedCopy(CopyStep::ReadSource, lastError());
    if (!S_ISREG(before.st_mode))
        return FailedCopy(CopyStep::ReadSource, CopyErrc::NotAFile);
    CopyResult result;
    result.source = factsOf(before);
    const FileFacts& facts = result.source;

    // A new file is written unnamed and linked in when complete: nothing to clean up after
    // a kill, and one change to the folder instead of a create and a rename. A file that
    // replaces another, or a volume without unnamed files, goes through a temporary name.
    std::optional<TemporaryFile> temp;
    int fd = -1;
    // Either is private while it is written; it gets the source's permissions when whole.
    if (into.target == CopyTarget::New && (host.linkByDescriptor || host.linkByProc))
        fd = ::openat(fdOf(dst), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        temp.emplace(host, dst);
        fd = ::openat(fdOf(dst), temp->name().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      kTemporaryMode);
        // Held while the copy is written, so that a run in another process namespace can
        // tell a live copy from a leftover.
        if (fd >= 0) {
            markTemporary(fd);
            ::flock(fd, LOCK_EX | LOCK_NB);
        }
    }
    FileDescriptor out(fd);
    if (out.get() < 0)
        return FailedCopy(CopyStep::WriteDestination, lastError());

    CopyStep failedStep = CopyStep::ReadSource;
    if (auto ec = host.copyData(in.get(), out.get(), before, progress, failedStep))
        return FailedCopy(failedStep, ec);

    struct stat after {};
    if (::fstat(in.get(), &after) != 0)
        return FailedCopy(CopyStep::ReadSource, lastError());
    if (!unchangedSince(before, after))
        return FailedCopy(CopyStep::ReadSource, CopyErrc::SourceChanged);

    // The copy carries the source's permissions and group, or fewer permissions where the
    // user cannot give it that group. A volume that keeps neither refuses this, which costs
    // nothing.
    struct stat written {};
    if (::fstat(out.get(), &written) == 0)
        giveAccess(host, out.get(), nullptr, written, facts, 0);

    const struct timespec times[2] = {{facts.accessedSeconds, facts.accessedNanoseconds},
                                      {facts.modifiedSeconds, facts.modifiedNanoseconds}};
    // Without the source's time the copy would look newer than its source and never be
    // brought up to date again: that is a failed copy, not a finished one.
    if (::futimens(out.get(), times) != 0)
        return FailedCopy(CopyStep::WriteDestination, lastError());
    struct stat stored {};
    result.storedModifiedSeconds =
        ::fstat(out.get(), &stored) == 0 ? stored.st_mtim.tv_sec : facts.modifiedSeconds;
    if (!temp) {
        auto ec = linkUnnamed(host, out.get(), dst, target);
        if (ec != std::errc::file_exists || into.neverReplace) {
            if (ec)
                return FailedCopy(CopyStep::NameDestination, ec);
            if ((ec = out.close()))
                return FailedCopy(CopyStep::WriteDestination, ec);
            return result;
        }
        // The name was taken meanwhile (a nested run copied it): replace it as usual.
        temp.emplace(host, dst);
        ::flock(out.get(), LOCK_EX | LOCK_NB);
        markTemporary(out.get());
        ec = linkUnnamed(host, out.get(), dst, temp->name());
        if (ec)
            return FailedCopy(CopyStep::WriteDestination, ec);
    }
    // The mark stays until the copy has its name: a run killed before that leaves a file
    // the next run can prove to be a leftover. The copy then loses the mark through a
    // descriptor of its own, as its permissions may no longer let it be opened for writing.
    FileDescriptor marked(::dup(out.get()));
    if (auto ec = out.close())
        return FailedCopy(CopyStep::WriteDestination, ec);
    Kept kept;
    if (auto ec = keepReplaced(dst, target, into, kept))
        return FailedCopy(kept.heldByOther ? CopyStep::NameDestination : CopyStep::KeepReplaced,
                          ec);
    if (auto ec = temp->commitAs(target, into.neverReplace)) {
        undoKeep(dst, target, kept);
        return FailedCopy(CopyStep::NameDestination, ec);
    }
    if (marked.get() >= 0)
        unmarkTemporary(marked.get());
    result.keptReplaced = kept.any();
    // Some volumes (FAT through FUSE) stamp a renamed entry with the current time; a copy
    // that looks newer than its source would never be brought up to date again.
    // A FUSE driver's cache may still show the time it is about to replace, so there the
    // time is set again whatever it shows.
    struct stat named {};
    if (host.isFuse(dst) ||
        (::fstatat(fdOf(dst), target.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         named.st_mtim.tv_sec != result.storedModifiedSeconds)) {
        if (::utimensat(fdOf(dst), target.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0 ||
            ::fstatat(fdOf(dst), target.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
            return FailedCopy(CopyStep::WriteDestination, lastError());
        result.storedModifiedSeconds = named.st_mtim.tv_sec;
    }
    return result;
}

CopyResult copyLink(FileSystem::HostState& host, const Folder& src, const std::string& name,
                    const FileFacts& listed, const Folder& dst, const CopyInto& into) {
    CopyResult result;
    result.source = listed;
    std::string target(listed.size + 1, '\0');
    ssize_t n = ::readlinkat(fdOf(src), name.c_str(), target.data(), target.size());
    if (n < 0)
        return FailedCopy(CopyStep::ReadSource, lastError());
    if (std::size_t(n) != listed.size)
        return FailedCopy(CopyStep::ReadSource, CopyErrc::SourceChanged);
    target.resize(std::size_t(n));

    TemporaryFile temp(host, dst);
    if (::symlinkat(target.c_str(), fdOf(dst), temp.name().c_str()) != 0) {
        // Volumes without links (FAT, exFAT, most FUSE file systems) refuse them in
        // several ways; all of them mean the same to the user.
        if (errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)
            return FailedCopy(CopyStep::WriteDestination, CopyErrc::LinksUnsupported);
        return FailedCopy(CopyStep::WriteDestination, lastError());
    }
    const struct timespec times[2] = {{listed.accessedSeconds, listed.accessedNanoseconds},
                                      {listed.modifiedSeconds, listed.modifiedNanoseconds}};
    // Where setting a link's time would set its target's instead (SFTP servers follow
    // links), the link keeps the time it was made at: newer than its source, so it is
    // copied again only when the source link changes.
    if (host.setsLinkTimes(dst) &&
        ::utimensat(fdOf(dst), temp.name().c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return FailedCopy(CopyStep::WriteDestination, lastError());
    struct stat stored {};
    result.storedModifiedSeconds =
        ::fstatat(fdOf(dst), temp.name().c_str(), &stored, AT_SYMLINK_NOFOLLOW) == 0
            ? stored.st_mtim.tv_sec
            : listed.modifiedSeconds;
    const std::string& linkName = into.name.empty() ? name : into.name;
    Kept kept;
    if (auto ec = keepReplaced(dst, linkName, into, kept))
        return FailedCopy(kept.heldByOther ? CopyStep::NameDestination : CopyStep::KeepReplaced,
                          ec);
    if (auto ec = temp.commitAs(linkName, into.neverReplace)) {
        undoKeep(dst, linkName, kept);
        return FailedCopy(CopyStep::NameDestination, ec);
    }
    result.keptReplaced = kept.any();
    return result;
}

} // namespace platform::posix
