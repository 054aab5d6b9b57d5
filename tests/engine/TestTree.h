/*
 * Gives each test its own folder tree under a temporary root held in root_, so the tree lasts as
 * long as the TestTree. Paths are joined to that root, and files get a chosen modification time so
 * that sync runs see them as older or newer. Static helpers read back contents, times and sorted
 * listings.
 */
#pragma once

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// A temporary folder tree for one test, removed afterwards.
class TestTree {
  public:
    std::string path(const std::string& relative = "") const {
        // An empty relative part returns the root itself instead of joining anything to it.
        return relative.empty() ? root_.path() : root_ / relative;
    }
    std::string folder(const std::string& relative) const {
        fs::create_directories(path(relative));
        return path(relative);
    }
    // Writes a file and gives it the modification time `seconds` (+ `nanos`).
    std::string file(const std::string& relative, const std::string& content,
                     std::int64_t seconds = 1'600'000'000, long nanos = 0) const {
        std::string p = path(relative);
        testsupport::WriteFile(p, content);
        setTime(p, seconds, nanos);
        return p;
    }

    static void setTime(const std::string& p, std::int64_t seconds, long nanos = 0) {
        const struct timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
        // AT_SYMLINK_NOFOLLOW sets a link's own times, not its target's. A failed ASSERT returns
        // only from this helper, not from the calling test.
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
    }
    static std::string read(const std::string& p) { return testsupport::ReadFile(p); }
    static std::int64_t mtime(const std::string& p) {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        // Only whole seconds are returned. If lstat fails, the struct stays zeroed and the result
        // is 0.
        return st.st_mtim.tv_sec;
    }
    // Names in a folder, sorted, hidden ones included.
    static std::vector<std::string> names(const std::string& folder) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            out.push_back(e.path().filename().string());
        // directory_iterator gives entries in no set order, so sorting makes listings comparable
        // with a fixed vector.
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    testsupport::TempFolder root_;
};
