#pragma once

#include "platform/RunChannel.h"

#include <cstdint>
#include <string>

// Watches one folder for changes and reports them in message boxes, on the user-interface
// thread. The waits are cut into short slices with the caller's pending events let through
// after each (the channel's DoEvents), so any handler, the one that stops the watch
// included, runs nested inside a watch. The two globals are how such a handler reaches the
// running watch. Every call takes the channel its boxes and events go through; without one
// there are neither.
namespace FileDetect {

// Change handle of the current watch: 0 when there is none, positive while a watch is open.
extern std::int32_t WatchHandle;
// 0, or -1 once a stop has been requested; any non-zero value counts as requested.
extern std::int32_t StopRequested;

// Runs one whole watch of `path` and returns when it has been stopped (StopWatching, or the
// channel's StopRequested), or at once (after saying so) when the folder cannot be watched.
void WatchFolder(const std::string& path, platform::RunChannel& channel = platform::QuietChannel());

// Stops the current watch, if one is open. Harmless at any time.
void StopWatching(platform::RunChannel& channel = platform::QuietChannel());

// Opens a change handle on `path` alone (not its subfolders); -1 when it cannot be watched.
std::int32_t BeginWatch(const std::string& path, std::uint32_t filter);

// Requests the stop, lets pending events run, then closes the handle held at that moment.
void EndWatch(std::int32_t& handle, platform::RunChannel& channel = platform::QuietChannel());

// `handle` is always WatchHandle itself: its value is read afresh for every slice, so a
// nested handler that resets or replaces it changes what the next slice waits on.

// Waits slice by slice until a change or a stop; returns the last wait's result
// (platform::WAIT_OBJECT_0 for a change).
std::uint32_t WaitForFirstChange(std::int32_t& handle, std::uint32_t milliseconds,
                                 platform::RunChannel& channel = platform::QuietChannel());

// Re-arms, then waits slice by slice; 0 when a change was signalled, -1 when it ended
// without one.
std::int32_t WaitForNextChange(std::int32_t& handle, std::uint32_t milliseconds,
                               platform::RunChannel& channel = platform::QuietChannel());

} // namespace FileDetect
