#pragma once

#include "platform/FileSystem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Change notifications for many folders at once, read without waiting: what the change
// journal of timer runs hears. Unlike ChangeNotify.h it tells which folder and which entry
// changed. Use it from one thread.
namespace platform {

struct FolderChange {
    enum class Kind : std::uint8_t {
        Modified,  // an entry's content, size, times or attributes changed
        Renamed,   // an entry was created, deleted, or renamed from or to this name
        WatchLost, // the watched folder itself was deleted or moved; its watch has ended
        Unmounted, // the volume of the watched folder was unmounted
        Overflow,  // changes were lost: nothing can be told of any folder
        // The watch goes on, but what it reports from now on may name the wrong folders or
        // miss changes: nothing can be told of any folder until it is made anew.
        Unreliable,
    };
    Kind kind = Kind::Overflow;
    std::int64_t watch = -1;
    // The entry, relative to the watched folder and joined with platform::kSeparator; empty
    // for the watched folder itself.
    std::string path;
};

class FolderWatch {
  public:
    // None when the host offers no such notifications.
    static std::unique_ptr<FolderWatch> Open();

    virtual ~FolderWatch() = default;
    // When true, a watch on a folder covers every folder below it as well.
    virtual bool coversSubtree() const = 0;
    // Starts watching an open folder; -1 when it cannot be watched, with the reason in
    // `why`: out of watches, no access, or a volume that does not report changes (network
    // shares, FUSE). The same folder watched twice gives the same number.
    virtual std::int64_t add(const platform::Folder& folder, std::string& why) = 0;
    virtual void remove(std::int64_t watch) = 0;
    // Appends every change heard of since the last call, without waiting.
    virtual void take(std::vector<FolderChange>& out) = 0;
    // Waits at most `milliseconds` for a change to be heard of; true when one was.
    virtual bool wait(int milliseconds) = 0;
};

// The volumes mounted at or below `folder`, one line each that changes when any of them is
// mounted again. Empty when the host cannot tell.
std::vector<std::string> MountsBelow(const platform::Folder& folder);

} // namespace platform
