#pragma once

#include <optional>
#include <string>

namespace testsupport {

// Sets an environment variable, or removes it when `value` is empty (std::nullopt), for
// the life of the object; the variable's earlier state comes back afterwards.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// Makes every write of this process past `bytes` fail, as a full disk does; root is no
// exception. Lifted when the object goes. Linux only.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};

// The file descriptors (on Windows: handles) this process holds, counted the same way each
// time, so a count before and one after show whether something was left open.
int OpenDescriptorCount();

// Changes the attributes of the file at `path` (its mode on Linux, its attribute bits on
// Windows) and nothing else; a failure fails the running test.
void ChangeAttributes(const std::string& path);

// True when this Windows program runs under Wine rather than Windows.
bool RunningUnderWine();

} // namespace testsupport
