/*
 * Linux versions of the helpers TempFolder.h declares: descriptors are counted as entries of
 * /proc/self/fd, attributes change by chmod to 0600, and RunningUnderWine is false.
 */
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace testing_support {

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

} // namespace testing_support
