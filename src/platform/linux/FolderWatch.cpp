/*
 * Reports changes inside watched folders through one inotify instance, and lists the mounts found
 * at or below a folder. Open makes the non-blocking instance. add registers a folder by its open
 * descriptor and refuses volumes whose changes can happen out of this kernel's sight; it returns
 * the watch number, or -1 with a reason. wait polls until events are ready, and take drains every
 * queued event into FolderChange records tagged with that watch number. MountsBelow reads the
 * mount table on its own and needs no watch.
 */
#include "platform/FolderWatch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {
namespace {

// A write through a memory map reports no IN_MODIFY: it is heard of only when the file's
// last open handle, or its last mapping, is closed (IN_CLOSE_WRITE).
constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR;

// Volumes whose changes can be made where this kernel never sees them: network file systems,
// and FUSE, whose server may change files behind the kernel's back.
const char* silentVolume(long type) {
    // The argument is the f_type from fstatfs; a null return means the volume is treated as one
    // that reports its own changes.
    switch (static_cast<unsigned long>(type)) {
    case 0x6969: // NFS
        return "NFS";
    case 0x517B:     // SMB
    case 0xFE534D42: // SMB2
    case 0xFF534D42: // CIFS
        return "SMB/CIFS";
    case 0x65735546:
        return "FUSE";
    case 0x01021997:
        return "9P";
    case 0x00C36400:
        return "Ceph";
    case 0x5346414F: // AFS
    case 0x6B414653: // kAFS
        return "AFS";
    case 0x73757245:
        return "Coda";
    case 0x564C:
        return "NCP";
    case 0x01161970:
        return "GFS2";
    case 0x7461636F:
        return "OCFS2";
    default:
        return nullptr;
    }
}

class Inotify final : public FolderWatch {
  public:
    explicit Inotify(int fd) : fd_(fd) {}
    ~Inotify() override { ::close(fd_); }
    Inotify(const Inotify&) = delete;
    Inotify& operator=(const Inotify&) = delete;

    // A watch hears only its folder's direct entries, so the caller must add each subfolder it
    // wants heard.
    bool coversSubtree() const override { return false; }

    std::int64_t add(const platform::Folder& folder, std::string& why) override {
        const int fd = static_cast<int>(folder.handle());
        struct statfs volume {};
        // If fstatfs fails the volume type is unknown, and the watch is still attempted rather
        // than refused.
        if (::fstatfs(fd, &volume) == 0) {
            if (const char* kind = silentVolume(volume.f_type)) {
                why = std::string("a ") + kind + " volume does not report changes";
                return -1;
            }
        }
        // Watched through the open folder, so a rename since it was opened cannot make the
        // watch land on another folder.
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        // Adding the same folder twice gives back the same watch number, since inotify keeps one
        // watch per inode.
        const int wd = ::inotify_add_watch(fd_, path, kMask);
        if (wd < 0) {
            // ENOSPC here means the per-user watch limit was reached, not a full disk, so the
            // reason names the setting to raise.
            why = errno == ENOSPC ? "out of change watches (fs.inotify.max_user_watches)"
                                  : std::strerror(errno);
            return -1;
        }
        return wd;
    }

    // Removing a watch queues an IN_IGNORED event, which take reports as WatchLost for this
    // number.
    void remove(std::int64_t watch) override { ::inotify_rm_watch(fd_, static_cast<int>(watch)); }

    void take(std::vector<FolderChange>& out) override {
        // The alignment lets each record be read in place as an inotify_event; each record is a
        // header followed by its NUL-padded name.
        alignas(struct inotify_event) char buffer[64 * 1024];
        for (;;) {
            // The descriptor is non-blocking, so reading repeats until the queue is empty and read
            // fails, then returns; the kernel never splits a record across reads.
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const struct inotify_event*>(buffer + at);
                // Each record is the fixed header plus e->len name bytes; for example, a 16-byte
                // header with len 16 advances 32 bytes.
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
                out.push_back(translate(*e));
            }
        }
    }

    bool wait(int milliseconds) override {
        struct pollfd p {
            fd_, POLLIN, 0
        };
        // Returns true only when events are ready; a timeout and a poll error both give false.
        return ::poll(&p, 1, milliseconds) > 0;
    }

  private:
    static FolderChange translate(const struct inotify_event& e) {
        FolderChange c;
        c.watch = e.wd;
        if (e.len)
            c.path = e.name; // NUL-padded
        // One mask can carry several bits, so the order matters: overflow wins first, then
        // unmount, then loss of the watch. Entries that are created, deleted or moved all count as
        // Renamed, and content or attribute changes fall through to Modified.
        if (e.mask & IN_Q_OVERFLOW)
            c.kind = FolderChange::Kind::Overflow;
        else if (e.mask & IN_UNMOUNT)
            c.kind = FolderChange::Kind::Unmounted;
        else if (e.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))
            c.kind = FolderChange::Kind::WatchLost;
        else if (e.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
            c.kind = FolderChange::Kind::Renamed;
        else
            c.kind = FolderChange::Kind::Modified;
        return c;
    }

    int fd_;
};

// /proc/self/mountinfo writes a space, tab, newline and backslash in a path as octal.
std::string unescape(const std::string& field) {
    // Each backslash starts three octal digits; for example, \040 gives 0*64 + 4*8 + 0 = 32, a
    // space.
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            out +=
                char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

} // namespace

// A null return tells the caller that no watcher could be made.
std::unique_ptr<FolderWatch> FolderWatch::Open() {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<Inotify>(fd);
}

std::vector<std::string> MountsBelow(const platform::Folder& folder) {
    std::vector<std::string> out;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", static_cast<int>(folder.handle()));
    char target[PATH_MAX + 1];
    // The link's target is the folder's current path, even after a rename; readlink adds no NUL,
    // so exactly n bytes are taken.
    const ssize_t n = ::readlink(link, target, PATH_MAX);
    if (n <= 0)
        return out;
    std::string top(target, static_cast<std::size_t>(n));
    // Both paths end in '/' before the prefix test, so /mnt/ab is not taken as lying under /mnt/a:
    // '/mnt/a/' is not a prefix of '/mnt/ab/'.
    if (top.back() != '/')
        top += '/';
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        // mount id, parent id, device, root, mount point, ...
        std::size_t field = 0, start = 0;
        std::string point;
        // Fields are split on single spaces; the fifth (index 4) is the mount point, and the scan
        // stops once it is read.
        for (std::size_t i = 0; i <= line.size() && field < 5; ++i) {
            if (i == line.size() || line[i] == ' ') {
                if (field == 4)
                    point = unescape(line.substr(start, i - start));
                ++field;
                start = i + 1;
            }
        }
        if (point.empty() || point.back() != '/')
            point += '/';
        // The folder's own mount point matches as well, because the prefix test accepts equal
        // paths.
        if (point.compare(0, top.size(), top) == 0)
            out.push_back(line);
    }
    // Whole mountinfo lines are returned, sorted, so the result does not depend on the order of
    // the table.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace platform
