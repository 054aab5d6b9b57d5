#include "engine/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <list>
#include <memory>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileSync {
namespace {

constexpr std::uint32_t kPermissionBits = 0777;
// Big enough that the kernel copies efficiently, small enough that a pending Stop or Exit
// is seen within a fraction of a second even on a slow disk.
constexpr std::uint64_t kCopyChunk = 8u << 20;
constexpr std::size_t kBufferSize = 1u << 20;
constexpr std::string_view kTempPrefix = ".pellmora-";
constexpr std::string_view kTempSuffix = ".tmp";

std::error_code lastError() {
    return {errno, std::system_category()};
}

class SyncCategoryImpl : public std::error_category {
  public:
    const char* name() const noexcept override { return "pellmora"; }
    std::string message(int e) const override {
        switch (static_cast<SyncErrc>(e)) {
        case SyncErrc::SourceChanged:
            return "the source file changed while it was being copied";
        case SyncErrc::NotAFolder:
            return "exists and is not a folder";
        case SyncErrc::InsideSource:
            return "the destination folder lies inside the source and is not copied into itself";
        case SyncErrc::NotAFile:
            return "not a regular file";
        }
        return "unknown error";
    }
};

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

// Copies this process has in progress, so that an Exit in the middle of one (it runs
// inside the copy's pending-event calls) can remove the temporary file.
struct InFlight {
    int folderFd;
    std::string name;
};
std::list<InFlight>& inFlight() {
    static std::list<InFlight> copies;
    return copies;
}

class TemporaryFile {
  public:
    TemporaryFile(const Folder& folder) : folderFd_(folder.fd()) {
        static unsigned long sequence = 0;
        name_ = std::string(kTempPrefix) + std::to_string(::getpid()) + "-" +
                std::to_string(++sequence) + std::string(kTempSuffix);
        inFlight().push_back({folderFd_, name_});
        entry_ = std::prev(inFlight().end());
    }
    ~TemporaryFile() {
        if (!committed_)
            ::unlinkat(folderFd_, name_.c_str(), 0);
        inFlight().erase(entry_);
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
    int folderFd_;
    std::string name_;
    std::list<InFlight>::iterator entry_;
    bool committed_ = false;
};

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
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

std::error_code copyByReadWrite(int in, int out, std::uint64_t done, std::uint64_t size,
                                const CopyProgress& progress, std::uint64_t& copied) {
    static std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    std::uint64_t sinceProgress = 0;
    for (;;) {
        ssize_t n = ::read(in, buffer.get(), kBufferSize);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        if (n == 0)
            break;
        for (ssize_t written = 0; written < n;) {
            ssize_t w = ::write(out, buffer.get() + written, std::size_t(n - written));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return lastError();
            }
            written += w;
        }
        done += std::uint64_t(n);
        sinceProgress += std::uint64_t(n);
        if (sinceProgress >= kCopyChunk && done < size && progress) {
            sinceProgress = 0;
            progress(done);
        }
    }
    copied = done;
    return {};
}

// The kernel copies the data where it can (no round trip through user space, and a
// reflink or server-side copy where the file system offers one).
std::error_code copyData(int in, int out, std::uint64_t size, const CopyProgress& progress,
                         std::uint64_t& copied) {
    std::uint64_t done = 0;
    while (done < size) {
        std::size_t chunk = std::size_t(std::min(size - done, kCopyChunk));
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            bool unsupported = errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                               errno == EOPNOTSUPP || errno == EBADF || errno == EPERM;
            if (!unsupported || done != 0)
                return lastError();
            return copyByReadWrite(in, out, done, size, progress, copied);
        }
        if (n == 0)
            break; // the source shrank; the check after the copy catches it
        done += std::uint64_t(n);
        if (done < size && progress)
            progress(done);
    }
    // A file that grew past its listed size is caught by the check after the copy; reading
    // on to its end here would only copy data that is thrown away.
    copied = done;
    return {};
}

bool sameFile(const FileFacts& listed, const struct stat& now) {
    return std::uint64_t(now.st_size) == listed.size &&
           now.st_mtim.tv_sec == listed.modifiedSeconds &&
           now.st_mtim.tv_nsec == listed.modifiedNanoseconds && now.st_ino == listed.inode;
}

// Gives an unnamed file (O_TMPFILE) the name `name`; fails with EEXIST when it is taken.
std::error_code linkUnnamed(int fd, const Folder& dst, const std::string& name) {
    // Linking by descriptor needs a capability most users lack; the /proc path does not.
    static bool byDescriptor = ::geteuid() == 0;
    if (byDescriptor) {
        if (::linkat(fd, "", dst.fd(), name.c_str(), AT_EMPTY_PATH) == 0)
            return {};
        if (errno != ENOENT && errno != EPERM)
            return lastError();
        byDescriptor = false;
    }
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, path, dst.fd(), name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return lastError();
    return {};
}

std::error_code copyRegularFile(const Folder& src, const std::string& name, const FileFacts& facts,
                                const Folder& dst, CopyTarget target,
                                const CopyProgress& progress) {
    // O_NONBLOCK: should a FIFO have taken the file's place since the listing, opening it
    // must not wait for a writer.
    FileDescriptor in(
        ::openat(src.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0)
        return lastError();

    // A new file is written unnamed and linked in when complete: nothing to clean up after
    // a kill, and one change to the folder instead of a create and a rename. A file that
    // replaces another, or a volume without unnamed files, goes through a temporary name.
    std::optional<TemporaryFile> temp;
    int fd = -1;
    if (target == CopyTarget::New)
        fd = ::openat(dst.fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, facts.attributes);
    if (fd < 0) {
        temp.emplace(dst);
        fd = ::openat(dst.fd(), temp->name().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      facts.attributes);
    }
    FileDescriptor out(fd);
    if (out.get() < 0)
        return lastError();

    std::uint64_t copied = 0;
    if (auto ec = copyData(in.get(), out.get(), facts.size, progress, copied))
        return ec;

    struct stat after {};
    if (::fstat(in.get(), &after) != 0)
        return lastError();
    if (!S_ISREG(after.st_mode))
        return SyncErrc::NotAFile;
    if (copied != facts.size || !sameFile(facts, after))
        return SyncErrc::SourceChanged;

    // The creation mode passed through the umask; the copy carries the source's bits.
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
        return lastError();
    if (!temp) {
        auto ec = linkUnnamed(out.get(), dst, name);
        if (ec != std::errc::file_exists) {
            if (!ec)
                ec = out.close();
            return ec;
        }
        // The name was taken meanwhile (a nested run copied it): replace it as usual.
        temp.emplace(dst);
        if ((ec = linkUnnamed(out.get(), dst, temp->name())))
            return ec;
    }
    if (auto ec = out.close())
        return ec;
    return temp->commitAs(name);
}

std::error_code copyLink(const Folder& src, const std::string& name, const FileFacts& facts,
                         const Folder& dst) {
    std::string target(facts.size + 1, '\0');
    ssize_t n = ::readlinkat(src.fd(), name.c_str(), target.data(), target.size());
    if (n < 0)
        return lastError();
    if (std::size_t(n) != facts.size)
        return SyncErrc::SourceChanged;
    target.resize(std::size_t(n));

    TemporaryFile temp(dst);
    if (::symlinkat(target.c_str(), dst.fd(), temp.name().c_str()) != 0)
        return lastError();
    const struct timespec times[2] = {{facts.accessedSeconds, facts.accessedNanoseconds},
                                      {facts.modifiedSeconds, facts.modifiedNanoseconds}};
    if (::utimensat(dst.fd(), temp.name().c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return lastError();
    return temp.commitAs(name);
}

} // namespace

Folder::~Folder() {
    if (fd_ >= 0)
        ::close(fd_);
}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

std::error_code FileSystem::openFolder(const std::string& path, Folder& out) {
    int fd = ::open(path.empty() ? "" : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    out = Folder(fd);
    return {};
}

std::error_code FileSystem::openSubfolder(const Folder& parent, const std::string& name,
                                          Folder& out) {
    int fd = ::openat(parent.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    out = Folder(fd);
    return {};
}

std::error_code FileSystem::listFolder(const Folder& folder, std::vector<Entry>& out) {
    out.clear();
    // Read straight from the kernel: opendir/fdopendir would stat the folder again, and a
    // walk over a large tree is mostly made of such calls.
    if (::lseek(folder.fd(), 0, SEEK_SET) != 0)
        return lastError();
    alignas(struct dirent64) static char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::getdents64(folder.fd(), buffer, sizeof buffer);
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
                if (::fstatat(folder.fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue; // gone since the listing
                kind = kindOfMode(st.st_mode);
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
    if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return lastError();
    out = factsOf(st);
    return {};
}

std::error_code FileSystem::folderFacts(const Folder& folder, FileFacts& out) {
    struct stat st {};
    if (::fstat(folder.fd(), &st) != 0)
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
    if (::mkdirat(parent.fd(), name.c_str(), (attributes & kPermissionBits) | S_IRWXU) != 0)
        return lastError();
    return {};
}

std::error_code FileSystem::copyEntry(const Folder& src, const std::string& name,
                                      const FileFacts& facts, const Folder& dst, CopyTarget target,
                                      const CopyProgress& progress) {
    switch (facts.kind) {
    case EntryKind::File:
        return copyRegularFile(src, name, facts, dst, target, progress);
    case EntryKind::Symlink:
        return copyLink(src, name, facts, dst);
    default:
        return SyncErrc::NotAFile;
    }
}

std::error_code FileSystem::removeFile(const Folder& folder, const std::string& name) {
    if (::unlinkat(folder.fd(), name.c_str(), 0) != 0)
        return lastError();
    return {};
}

FileSystem& HostFileSystem() {
    static FileSystem host;
    return host;
}

const std::error_category& SyncCategory() {
    static SyncCategoryImpl category;
    return category;
}

std::error_code make_error_code(SyncErrc e) {
    return {static_cast<int>(e), SyncCategory()};
}

bool IsTemporaryName(std::string_view name) {
    return name.size() > kTempPrefix.size() + kTempSuffix.size() && name.starts_with(kTempPrefix) &&
           name.ends_with(kTempSuffix);
}

bool IsAbandonedTemporary(std::string_view name) {
    if (!IsTemporaryName(name))
        return false;
    std::string_view rest = name.substr(kTempPrefix.size());
    long pid = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (ec != std::errc{} || end == rest.data() || *end != '-' || pid <= 0)
        return false;
    if (pid == ::getpid()) {
        return std::none_of(inFlight().begin(), inFlight().end(),
                            [&](const InFlight& c) { return c.name == name; });
    }
    // Another process's copy is abandoned only when that process is gone.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

void RemoveTemporaryFiles() {
    for (const InFlight& c : inFlight())
        ::unlinkat(c.folderFd, c.name.c_str(), 0);
}

} // namespace FileSync
