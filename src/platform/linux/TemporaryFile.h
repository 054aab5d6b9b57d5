#pragma once

#include "platform/linux/HostState.h"

#include <list>
#include <string>
#include <system_error>

namespace platform::posix {

// A file of a temporary name in a folder, removed unless it takes its final name. It is
// listed among the host's copies in progress for as long as it exists.
class TemporaryFile {
  public:
    TemporaryFile(FileSystem::HostState& host, const Folder& folder);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& name() const { return name_; }
    std::error_code commitAs(const std::string& target);

  private:
    FileSystem::HostState& host_;
    int folderFd_;
    std::string name_;
    std::list<InFlight>::iterator entry_;
    bool committed_ = false;
};

// Gives an unnamed file (O_TMPFILE) the name `name`; fails with EEXIST when it is taken.
std::error_code linkUnnamed(FileSystem::HostState& host, int fd, const Folder& dst,
                            const std::string& name);

} // namespace platform::posix
