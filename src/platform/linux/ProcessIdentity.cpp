// Whose temporary file is this: the identity this process writes into its temporary
// names, and the proof that the writer of a leftover is gone.
#include "platform/linux/HostState.h"
#include "platform/linux/TemporaryFile.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::posix {

std::string firstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// With the process number, the start names one process of one boot, whatever numbers are
// reused later.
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

} // namespace platform::posix

namespace platform {

using posix::fdOf;
using posix::FileDescriptor;
using posix::firstLine;
using posix::processStart;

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
    // A copy of a user's file may have such a name, and its writer is long gone too.
    if (!posix::isMarkedTemporary(folder, name, st))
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
                                [&](const posix::InFlight& c) { return c.name == name; });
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
    for (const posix::InFlight& c : host_->inFlight)
        ::unlinkat(c.folderFd, c.name.c_str(), 0);
}

} // namespace platform
