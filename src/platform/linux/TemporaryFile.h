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

// The marks of a temporary file, which no copy ever carries once it has its name: the
// attribute `user.pellmora.temporary` where the volume keeps such attributes, and the
// sticky bit, which copies never get. They tell a leftover of a killed copy from a copy
// of a user's file that only has a temporary file's name.
inline constexpr mode_t kTemporaryMode = S_ISVTX | S_IRUSR | S_IWUSR;
void markTemporary(int fd);
void unmarkTemporary(int fd);
// Whether the file `name` in `folder`, of stat `st`, carries the marks. On a volume that
// keeps neither, only a file that no one but its owner may read can be one, as
// temporary files are made.
bool isMarkedTemporary(const Folder& folder, const std::string& name, const struct stat& st);
// Renames `name` in one folder to `newName` in another (same volume), failing with EEXIST
// where that name is taken instead of replacing it.
std::error_code renameNoReplace(int fromFd, const std::string& name, int toFd,
                                const std::string& newName);

// Gives an unnamed file (O_TMPFILE) the name `name`; fails with EEXIST when it is taken.
std::error_code linkUnnamed(FileSystem::HostState& host, int fd, const Folder& dst,
                            const std::string& name);

} // namespace platform::posix
