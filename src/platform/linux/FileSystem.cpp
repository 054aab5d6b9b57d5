#include "platform/FileSystem.h"

#include "platform/TemporaryName.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <list>
#include <map>
#include <optional>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace FileSync {
namespace {

constexpr std::uint32_t kPermissionBits = 0777;
// Big enough that the kernel copies efficiently, small enough that a pending Stop or Exit
// is seen within a fraction of a second even on a slow disk.
constexpr std::uint64_t kCopyChunk = 8u << 20;
constexpr std::size_t kBufferSize = 1u << 20;

std::error_code lastError() {
    return {errno, std::system_category()};
}

int fdOf(const Folder& folder) {
    return int(folder.handle());
}

EntryKind kindOfMode(mode_t mode) {
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISLNK(mode))
        return EntryKind::Symlink;
    return EntryKind::Special;
}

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
    return f;
}

std::string firstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Field 22 of /proc/<pid>/stat: the process's start, in clock ticks since boot. With the
// process number it names one process of one boot, whatever numbers are reused later.
std::optional<std::uint64_t> processStart(const std::string& pid) {
    std::string line = firstLine(("/proc/" + pid + "/stat").c_str());
    auto close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    // `at` is the space before field `field + 1`.
    std::size_t field = 2, at = close + 1;
    while (at < line.size() && field < 21) {
        at = line.find(' ', at + 1);
        if (at == std::string::npos)
            return std::nullopt;
        ++field;
    }
    return std::strtoull(line.c_str() + at + 1, nullptr, 10);
}

std::uint64_t bootTime() {
    std::ifstream in("/proc/stat");
    std::string key;
    std::uint64_t value = 0;
    while (in >> key) {
        if (key == "btime" && in >> value)
            return value;
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return 0;
}

} // namespace

TemporaryOwner CurrentTemporaryOwner() {
    TemporaryOwner o;
    std::string machine = firstLine("/etc/machine-id");
    if (machine.empty())
        machine = firstLine("/var/lib/dbus/machine-id");
    if (machine.empty()) {
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        machine = host;
    }
    o.machine = HashIdentity(machine);
    const std::string boot = firstLine("/proc/sys/kernel/random/boot_id");
    o.boot = boot.empty() ? 0 : HashIdentity(boot);
    struct stat ns {};
    o.space = ::stat("/proc/self/ns/pid", &ns) == 0 ? std::uint64_t(ns.st_ino) : 0;
    o.process = std::uint64_t(::getpid());
    o.start = processStart("self").value_or(0);
    return o;
}

namespace {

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

bool unchangedSince(const struct stat& before, const struct stat& now) {
    return now.st_size == before.st_size && now.st_ino == before.st_ino &&
           now.st_mtim.tv_sec == before.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
           now.st_ctim.tv_sec == before.st_ctim.tv_sec &&
           now.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
}

bool copyUnsupported(int error) {
    return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP ||
           error == EBADF || error == EPERM;
}

} // namespace

// The host object's own state: what outlives one call lives here, not in globals, so each
// object (a test's wrapper, say) keeps its own copies in progress.
struct FileSystem::HostState {
    // Copies in progress, so that an Exit in the middle of one (it runs inside the copy's
    // pending-event calls) can remove the temporary file.
    struct InFlight {
        int folderFd;
        std::string name;
    };
    std::list<InFlight> inFlight;
    TemporaryOwner owner = CurrentTemporaryOwner();
    std::uint64_t bootSeconds = bootTime();
    std::mt19937 random{std::random_device{}()};
    std::unique_ptr<char[]> buffer;
    std::map<std::uint64_t, TimeLimits> timeLimits; // by device
    // Linking an unnamed file by descriptor needs a capability most users lack; the /proc
    // path does not, but needs /proc. Without either, copies go through temporary names.
    bool linkByDescriptor = ::geteuid() == 0;
    bool linkByProc = ::access("/proc/self/fd", X_OK) == 0;

    std::map<std::uint64_t, bool> linkTimes; // by device
    std::map<std::uint64_t, bool> fuse;      // by device

    std::string newTemporaryName() { return MakeTemporaryName(owner, std::uint32_t(random())); }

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

namespace {

class TemporaryFile {
  public:
    TemporaryFile(FileSystem::HostState& host, const Folder& folder)
        : host_(host), folderFd_(fdOf(folder)), name_(host.newTemporaryName()) {
        host_.inFlight.push_back({folderFd_, name_});
        entry_ = std::prev(host_.inFlight.end());
    }
    ~TemporaryFile() {
        if (!committed_)
            ::unlinkat(folderFd_, name_.c_str(), 0);
        host_.inFlight.erase(entry_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& name() const { return name_; }
    std::error_code commitAs(const std::string& target) {
        if (::renameat(folderFd_, name_.c_str(), folderFd_, target.c_str()) != 0)
            return lastError();
        committed_ = true;
        return {};
    }

  private:
    FileSystem::HostState& host_;
    int folderFd_;
    std::string name_;
    std::list<FileSystem::HostState::InFlight>::iterator entry_;
    bool committed_ = false;
};

} // namespace

std::error_code FileSystem::HostState::copyByReadWrite(int in, int out, off_t from, off_t to,
                                                       std::uint64_t& done, std::uint64_t size,
                                                       const CopyProgress& progress,
                                                       CopyStep& step) {
    if (!buffer)
        buffer.reset(new char[kBufferSize]);
    std::uint64_t sinceProgress = 0;
    for (off_t at = from; at < to;) {
        ssize_t n =
            ::pread(in, buffer.get(), std::size_t(std::min<off_t>(kBufferSize, to - at)), at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            step = CopyStep::ReadSource;
            return lastError();
        }
        if (n == 0)
            break; // the source shrank; the check after the copy catches it
        for (ssize_t written = 0; written < n;) {
            ssize_t w =
                ::pwrite(out, buffer.get() + written, std::size_t(n - written), at + written);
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
        sinceProgress += std::uint64_t(n);
        if (sinceProgress >= kCopyChunk && done < size && progress) {
            sinceProgress = 0;
            progress(done);
        }
    }
    return {};
}

// The kernel copies the data where it can (no round trip through user space, and a
// reflink or server-side copy where the file system offers one).
std::error_code FileSystem::HostState::copyRange(int in, int out, off_t from, off_t to,
                                                 std::uint64_t& done, std::uint64_t size,
                                                 const CopyProgress& progress, CopyStep& step) {
    for (off_t at = from; at < to;) {
        loff_t inAt = at, outAt = at;
        ssize_t n = ::copy_file_range(in, &inAt, out, &outAt,
                                      std::size_t(std::min<off_t>(kCopyChunk, to - at)), 0);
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
        if (done < size && progress)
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

namespace {

// Gives an unnamed file (O_TMPFILE) the name `name`; fails with EEXIST when it is taken.
std::error_code linkUnnamed(FileSystem::HostState& host, int fd, const Folder& dst,
                            const std::string& name) {
    if (host.linkByDescriptor) {
        if (::linkat(fd, "", fdOf(dst), name.c_str(), AT_EMPTY_PATH) == 0)
            return {};
        if (errno != ENOENT && errno != EPERM)
            return lastError();
        host.linkByDescriptor = false;
    }
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, path, fdOf(dst), name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return lastError();
    return {};
}

} // namespace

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

namespace {

CopyResult failed(CopyStep step, std::error_code ec) {
    CopyResult r;
    r.error = ec;
    r.step = step;
    return r;
}

CopyResult copyRegularFile(FileSystem::HostState& host, const Folder& src, const std::string& name,
                           const Folder& dst, CopyTarget target, const CopyProgress& progress) {
    // O_NONBLOCK: should a FIFO have taken the file's place since the listing, opening it
    // must not wait for a writer.
    FileDescriptor in(
        ::openat(fdOf(src), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0)
        return failed(CopyStep::ReadSource, lastError());
    // The copy is checked against the file as it is now, when its copy begins: a file
    // that changed since the listing is simply copied as it now is.
    struct stat before {};
    if (::fstat(in.get(), &before) != 0)
        return failed(CopyStep::ReadSource, lastError());
    if (!S_ISREG(before.st_mode))
        return failed(CopyStep::ReadSource, SyncErrc::NotAFile);
    CopyResult result;
    result.source = factsOf(before);
    const FileFacts& facts = result.source;

    // A new file is written unnamed and linked in when complete: nothing to clean up after
    // a kill, and one change to the folder instead of a create and a rename. A file that
    // replaces another, or a volume without unnamed files, goes through a temporary name.
    std::optional<TemporaryFile> temp;
    int fd = -1;
    if (target == CopyTarget::New && (host.linkByDescriptor || host.linkByProc))
        fd = ::openat(fdOf(dst), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, facts.attributes);
    if (fd < 0) {
        temp.emplace(host, dst);
        fd = ::openat(fdOf(dst), temp->name().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      facts.attributes);
        // Held while the copy is written, so that a run in another process namespace can
        // tell a live copy from a leftover.
        if (fd >= 0)
            ::flock(fd, LOCK_EX | LOCK_NB);
    }
    FileDescriptor out(fd);
    if (out.get() < 0)
        return failed(CopyStep::WriteDestination, lastError());

    CopyStep failedStep = CopyStep::ReadSource;
    if (auto ec = host.copyData(in.get(), out.get(), before, progress, failedStep))
        return failed(failedStep, ec);

    struct stat after {};
    if (::fstat(in.get(), &after) != 0)
        return failed(CopyStep::ReadSource, lastError());
    if (!unchangedSince(before, after))
        return failed(CopyStep::ReadSource, SyncErrc::SourceChanged);

    // The creation mode passed through the umask; the copy carries the source's bits. A
    // volume that keeps no permission bits refuses this, which costs nothing.
    static const mode_t mask = [] {
        mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    if (facts.attributes & mask)
        ::fchmod(out.get(), facts.attributes);

    const struct timespec times[2] = {{facts.accessedSeconds, facts.accessedNanoseconds},
                                      {facts.modifiedSeconds, facts.modifiedNanoseconds}};
    // Without the source's time the copy would look newer than its source and never be
    // brought up to date again: that is a failed copy, not a finished one.
    if (::futimens(out.get(), times) != 0)
        return failed(CopyStep::WriteDestination, lastError());
    struct stat stored {};
    result.storedModifiedSeconds =
        ::fstat(out.get(), &stored) == 0 ? stored.st_mtim.tv_sec : facts.modifiedSeconds;
    if (!temp) {
        auto ec = linkUnnamed(host, out.get(), dst, name);
        if (ec != std::errc::file_exists) {
            if (ec)
                return failed(CopyStep::NameDestination, ec);
            if ((ec = out.close()))
                return failed(CopyStep::WriteDestination, ec);
            return result;
        }
        // The name was taken meanwhile (a nested run copied it): replace it as usual.
        temp.emplace(host, dst);
        ::flock(out.get(), LOCK_EX | LOCK_NB);
        if ((ec = linkUnnamed(host, out.get(), dst, temp->name())))
            return failed(CopyStep::WriteDestination, ec);
    }
    if (auto ec = out.close())
        return failed(CopyStep::WriteDestination, ec);
    if (auto ec = temp->commitAs(name))
        return failed(CopyStep::NameDestination, ec);
    // Some volumes (FAT through FUSE) stamp a renamed entry with the current time; a copy
    // that looks newer than its source would never be brought up to date again.
    // A FUSE driver's cache may still show the time it is about to replace, so there the
    // time is set again whatever it shows.
    struct stat named {};
    if (host.isFuse(dst) || (::fstatat(fdOf(dst), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                             named.st_mtim.tv_sec != result.storedModifiedSeconds)) {
        if (::utimensat(fdOf(dst), name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0 ||
            ::fstatat(fdOf(dst), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
            return failed(CopyStep::WriteDestination, lastError());
        result.storedModifiedSeconds = named.st_mtim.tv_sec;
    }
    return result;
}

CopyResult copyLink(FileSystem::HostState& host, const Folder& src, const std::string& name,
                    const FileFacts& listed, const Folder& dst) {
    CopyResult result;
    result.source = listed;
    std::string target(listed.size + 1, '\0');
    ssize_t n = ::readlinkat(fdOf(src), name.c_str(), target.data(), target.size());
    if (n < 0)
        return failed(CopyStep::ReadSource, lastError());
    if (std::size_t(n) != listed.size)
        return failed(CopyStep::ReadSource, SyncErrc::SourceChanged);
    target.resize(std::size_t(n));

    TemporaryFile temp(host, dst);
    if (::symlinkat(target.c_str(), fdOf(dst), temp.name().c_str()) != 0) {
        // Volumes without links (FAT, exFAT, most FUSE file systems) refuse them in
        // several ways; all of them mean the same to the user.
        if (errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)
            return failed(CopyStep::WriteDestination, SyncErrc::LinksUnsupported);
        return failed(CopyStep::WriteDestination, lastError());
    }
    const struct timespec times[2] = {{listed.accessedSeconds, listed.accessedNanoseconds},
                                      {listed.modifiedSeconds, listed.modifiedNanoseconds}};
    // Where setting a link's time would set its target's instead (SFTP servers follow
    // links), the link keeps the time it was made at: newer than its source, so it is
    // copied again only when the source link changes.
    if (host.setsLinkTimes(dst) &&
        ::utimensat(fdOf(dst), temp.name().c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return failed(CopyStep::WriteDestination, lastError());
    struct stat stored {};
    result.storedModifiedSeconds =
        ::fstatat(fdOf(dst), temp.name().c_str(), &stored, AT_SYMLINK_NOFOLLOW) == 0
            ? stored.st_mtim.tv_sec
            : listed.modifiedSeconds;
    if (auto ec = temp.commitAs(name))
        return failed(CopyStep::NameDestination, ec);
    return result;
}

} // namespace

Folder::~Folder() {
    if (handle_ >= 0)
        ::close(int(handle_));
}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0)
            ::close(int(handle_));
        handle_ = other.release();
    }
    return *this;
}

FileSystem::FileSystem() : host_(std::make_unique<HostState>()) {}
FileSystem::~FileSystem() = default;

std::error_code FileSystem::openFolder(const std::string& path, Folder& out) {
    int fd = ::open(path.empty() ? "" : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    out = Folder(fd);
    return {};
}

std::error_code FileSystem::openSubfolder(const Folder& parent, const std::string& name,
                                          Folder& out) {
    int fd = ::openat(fdOf(parent), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    out = Folder(fd);
    return {};
}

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
            at += d->d_reclen;
            const char* name = d->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            EntryKind kind;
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
                kind = EntryKind::Special;
            }
            out.push_back({name, kind});
        }
    }
}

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

// The owner must be able to write into the copy of a read-only folder, or the next run
// could not bring its files up to date.
std::error_code FileSystem::makeFolder(const std::string& path, std::uint32_t attributes) {
    if (::mkdir(path.c_str(), (attributes & kPermissionBits) | S_IRWXU) != 0)
        return lastError();
    return {};
}

std::error_code FileSystem::makeSubfolder(const Folder& parent, const std::string& name,
                                          std::uint32_t attributes) {
    if (::mkdirat(fdOf(parent), name.c_str(), (attributes & kPermissionBits) | S_IRWXU) != 0)
        return lastError();
    return {};
}

CopyResult FileSystem::copyEntry(const Folder& src, const std::string& name,
                                 const FileFacts& listed, const Folder& dst, CopyTarget target,
                                 const CopyProgress& progress) {
    switch (listed.kind) {
    case EntryKind::File:
        return copyRegularFile(*host_, src, name, dst, target, progress);
    case EntryKind::Symlink:
        return copyLink(*host_, src, name, listed, dst);
    default:
        return failed(CopyStep::ReadSource, SyncErrc::NotAFile);
    }
}

std::error_code FileSystem::removeFile(const Folder& folder, const std::string& name) {
    if (::unlinkat(fdOf(folder), name.c_str(), 0) != 0)
        return lastError();
    return {};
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
    if (auto it = host_->timeLimits.find(st.st_dev); it != host_->timeLimits.end())
        return it->second;
    // Ask the volume itself: store an odd second and times far beyond 2038 and before
    // 1902 on a scratch file, and read back what it kept.
    TimeLimits limits;
    TemporaryFile probe(*host_, folder);
    FileDescriptor fd(::openat(fdOf(folder), probe.name().c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return limits; // not cached: a later folder may be writable
    auto keeps = [&](std::int64_t seconds) -> std::optional<std::int64_t> {
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        struct stat back {};
        if (::futimens(fd.get(), times) != 0 || ::fstat(fd.get(), &back) != 0)
            return std::nullopt;
        return std::int64_t(back.st_mtim.tv_sec);
    };
    constexpr std::int64_t kOdd = 1'234'567'891; // 2009, an odd second in any range
    if (auto back = keeps(kOdd); back && *back != kOdd)
        limits.resolutionSeconds = std::max<std::int64_t>(2, std::llabs(*back - kOdd) + 1);
    // A volume that clamps keeps the nearest time it can hold; one that stores garbage
    // instead (FAT through FUSE) teaches nothing, and its times stay as they are.
    constexpr std::int64_t kFar = std::int64_t(1) << 33; // 2242
    auto latest = keeps(kFar), earliest = keeps(-kFar);
    if (latest && kOdd < *latest && *latest < kFar)
        limits.latest = *latest;
    if (earliest && *earliest > -kFar && *earliest < kOdd)
        limits.earliest = *earliest;
    host_->timeLimits.emplace(st.st_dev, limits);
    return limits;
}

std::error_code FileSystem::flush(const Folder& folder) {
    if (::syncfs(fdOf(folder)) != 0)
        return lastError();
    return {};
}

bool FileSystem::isAbandonedTemporary(const Folder& folder, const std::string& name) {
    auto parsed = ParseTemporaryName(name);
    if (!parsed)
        return false;
    const TemporaryOwner& writer = parsed->owner;
    const TemporaryOwner& self = host_->owner;
    if (writer.machine != self.machine)
        return false; // another machine's: nothing here can tell whether it still runs
    struct stat st {};
    if (::fstatat(fdOf(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (writer.boot != self.boot) {
        // Written during an earlier boot of this machine, and left untouched since this one
        // began: its writer is gone.
        return self.boot != 0 && host_->bootSeconds != 0 &&
               std::uint64_t(st.st_ctim.tv_sec) < host_->bootSeconds;
    }
    if (self.boot == 0)
        return false;
    if (writer.space == self.space && self.space != 0) {
        if (writer.process == self.process && writer.start == self.start)
            return std::none_of(host_->inFlight.begin(), host_->inFlight.end(),
                                [&](const HostState::InFlight& c) { return c.name == name; });
        // The number may have been reused since: the start time tells the processes apart.
        auto start = processStart(std::to_string(writer.process));
        return !start || *start != writer.start;
    }
    // Another process namespace of this same kernel: its numbers mean nothing here, but the
    // lock its writer holds does. A file only just made may not be locked yet.
    if (!S_ISREG(st.st_mode) || std::time(nullptr) - st.st_ctim.tv_sec < 2)
        return false;
    FileDescriptor fd(
        ::openat(fdOf(folder), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

void FileSystem::removeTemporaryFiles() {
    for (const HostState::InFlight& c : host_->inFlight)
        ::unlinkat(c.folderFd, c.name.c_str(), 0);
}

FileSystem& HostFileSystem() {
    static FileSystem host;
    return host;
}

} // namespace FileSync
