// floor-walk TREE...: lists every folder of each tree and stats every entry once, with
// fstatat relative to the open folder. No comparison, no output per entry: the least any
// backup run has to do to learn that nothing changed, so bench/run uses it as the floor.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Totals {
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    std::int64_t timeSum = 0; // consumed so the stats are not just counted
    int errors = 0;
};

void walk(int folderFd, Totals& totals) {
    DIR* dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        ++totals.errors;
        return;
    }
    while (dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        struct stat st;
        if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ++totals.errors;
            continue;
        }
        ++totals.entries;
        totals.bytes += std::uint64_t(st.st_size);
        totals.timeSum += st.st_mtim.tv_sec;
        if (S_ISDIR(st.st_mode)) {
            int sub = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                ++totals.errors;
            else
                walk(sub, totals);
        }
    }
    ::closedir(dir);
}

} // namespace

int main(int argc, char** argv) {
    Totals totals;
    for (int i = 1; i < argc; ++i) {
        int fd = ::open(argv[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "floor-walk: %s: %s\n", argv[i], std::strerror(errno));
            return 1;
        }
        walk(fd, totals);
    }
    std::printf("%llu entries, %llu bytes, time sum %lld\n",
                static_cast<unsigned long long>(totals.entries),
                static_cast<unsigned long long>(totals.bytes),
                static_cast<long long>(totals.timeSum));
    return totals.errors ? 1 : 0;
}
