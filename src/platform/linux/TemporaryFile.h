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
    // Renames the file to `target`, replacing what stands there unless `neverReplace`.
    std::error_code commitAs(const std::string& target, bool neverReplace = false);

  private:
    FileSystem::HostState& host_;
    int folderFd_;
    std::string name_;
    std::list<InFlight>::iterator entry_;
    bool committed_ = false;
};

// Renames `name` in one folder to `newName` in another (same volume), failing with EEXIST
// where that name is taken instead of replacing it.
std::error_code renameNoReplace(int fromFd, const std::string& name, int toFd,
                                const std::string& newName);

// Gives an unnamed file (O_TMPFILE) the name `name`; fails with EEXIST when it is taken.
std::error_code linkUnnamed(FileSystem::HostState& host, int fd, const Folder& dst,
                            const std::string& name);

} // namespace platform::posix
