#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with all it holds when the
// object goes, even where a test took its permissions away.
class TempFolder {
  public:
    TempFolder();
    // The folder is made in `base` instead.
    explicit TempFolder(const std::string& base);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // The path of `relative` inside the folder; nothing is made.
    std::string operator/(std::string_view relative) const;

  private:
    std::string path_;
};

// Writes `content` to `path`, replacing what was there and making missing folders first.
// A file that cannot be written fails the running test.
void WriteFile(const std::string& path, std::string_view content);
// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// The lines of a text file, without their line ends; none when it cannot be read.
std::vector<std::string> ReadLines(const std::string& path);

} // namespace testsupport
