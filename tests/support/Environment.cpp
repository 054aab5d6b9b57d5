/*
 * Linux versions of the Environment.h helpers: FileSizeLimit lowers the soft RLIMIT_FSIZE for its
 * lifetime, descriptors are counted as entries of /proc/self/fd, and attributes change by chmod.
 */
#include "Environment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <sys/resource.h>
#include <sys/stat.h>

namespace testsupport {

FileSizeLimit::FileSizeLimit(long bytes) {
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending us
    rlimit limit{};
    // Only the soft limit is changed, and the hard limit read here is written back as it was.
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(bytes);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // This restores the hard limit, not whatever soft limit held before the constructor ran.
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_DFL);
}

int OpenDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

void ChangeAttributes(const std::string& path) {
    EXPECT_EQ(::chmod(path.c_str(), 0600), 0) << path;
}

bool RunningUnderWine() {
    return false;
}

} // namespace testsupport
