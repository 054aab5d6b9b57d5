#pragma once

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
    TestTree() {
        std::string pattern = (fs::temp_directory_path() / "pellmora-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
    }
    ~TestTree() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    TestTree(const TestTree&) = delete;
    TestTree& operator=(const TestTree&) = delete;

    std::string path(const std::string& relative = "") const {
        return relative.empty() ? root_.string() : (root_ / relative).string();
    }
    std::string folder(const std::string& relative) const {
        fs::create_directories(path(relative));
        return path(relative);
    }
    // Writes a file and gives it the modification time `seconds` (+ `nanos`).
    std::string file(const std::string& relative, const std::string& content,
                     std::int64_t seconds = 1'600'000'000, long nanos = 0) const {
        std::string p = path(relative);
        fs::create_directories(fs::path(p).parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
        setTime(p, seconds, nanos);
        return p;
    }

    static void setTime(const std::string& p, std::int64_t seconds, long nanos = 0) {
        const struct timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
    }
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static std::int64_t mtime(const std::string& p) {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        return st.st_mtim.tv_sec;
    }
    // Names in a folder, sorted, hidden ones included.
    static std::vector<std::string> names(const std::string& folder) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    fs::path root_;
};
