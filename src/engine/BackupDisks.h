#pragma once

#include "platform/FileSystem.h"

#include <string>

namespace FileSync {

// Which volume each destination was last backed up onto (FileSystem::volumeOf), kept in
// one small file that the window program and pellmora-sync share, so that a run can tell
// an unplugged disk from a destination folder it is to make. The file is read at every
// question and rewritten whole at every change, so two programs see each other's answers.
class BackupDisks {
  public:
    // `file` in UTF-8; an empty one keeps nothing.
    explicit BackupDisks(std::string file);
    // "backup-disks" in the user's state folder; empty when there is none.
    static std::string DefaultFile();

    // The volume `destination` was last backed up onto; empty when none is known.
    std::string volume(const std::string& destination) const;
    // False when the file could not be written; the run's outcome stands either way.
    bool remember(const std::string& destination, const std::string& volume);
    // The user chose the folder anew: whatever volume it is on now is the one to use.
    bool forget(const std::string& destination);

  private:
    bool set(const std::string& destination, const std::string& volume);
    std::string file_;
};

// Where `destination` is now when the disk it was backed up onto, `volume`, has another
// drive letter than the path names ("E:\\Backup" when the disk is F: now): the same folder on
// the letter the disk has now. Empty when it has not moved, cannot be found, or the path
// names no drive letter.
std::string MovedDestination(const std::string& destination, const std::string& volume,
                             platform::FileSystem& fs = platform::HostFileSystem());

} // namespace FileSync
