#pragma once

#include "platform/FileSystem.h"
#include "platform/TemporaryName.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>

// What the file-system layers of both hosts share, for their own use only: the state a
// host object keeps between calls, the shape of a failed copy, and how a volume's time
// limits are read from what it kept of a few chosen times.
namespace platform {

CopyResult FailedCopy(CopyStep step, std::error_code ec);

// Closes an open folder's handle; each host has its own.
void CloseFolderHandle(NativeHandle handle);

// Sets a scratch file's modification time to `seconds` and reads back what the volume
// kept; nothing when either step failed.
using SetAndReadBackTime = std::function<std::optional<std::int64_t>(std::int64_t seconds)>;

// What a volume keeps of modification times, asked with an odd second, a time far beyond
// 2038 and `earliestProbe`, a time before any the volume is expected to hold. A volume
// that clamps keeps the nearest time it can hold; one that stores garbage instead (FAT
// through FUSE) teaches nothing, and its times stay as they are.
TimeLimits ProbeTimeLimits(const SetAndReadBackTime& setAndReadBack, std::int64_t earliestProbe);

// The state both hosts keep per FileSystem object, not in globals, so each object (a
// test's wrapper, say) keeps its own copies in progress. `InFlight` is how a host
// remembers one copy in progress.
template <typename InFlight> struct HostStateBase {
    std::list<InFlight> inFlight;
    TemporaryOwner owner = CurrentTemporaryOwner();
    std::mt19937 random{std::random_device{}()};
    std::unique_ptr<char[]> buffer;
    std::map<std::uint64_t, TimeLimits> timeLimits; // by volume

    std::string newTemporaryName() { return MakeTemporaryName(owner, std::uint32_t(random())); }

    char* copyBuffer(std::size_t size) {
        if (!buffer)
            buffer.reset(new char[size]);
        return buffer.get();
    }

    // The volume's limits, probed once per volume. A probe that could not ask (a folder it
    // cannot write to) gives the defaults, uncached: a later folder may be writable.
    TimeLimits volumeTimeLimits(std::uint64_t volume,
                                const std::function<std::optional<TimeLimits>()>& probe) {
        if (auto it = timeLimits.find(volume); it != timeLimits.end())
            return it->second;
        const std::optional<TimeLimits> found = probe();
        if (!found)
            return {};
        timeLimits.emplace(volume, *found);
        return *found;
    }
};

} // namespace platform
