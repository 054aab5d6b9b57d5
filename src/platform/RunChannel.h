#pragma once

#include <cstdint>
#include <string>

namespace platform {

// How far a run has got, counted from its start.
struct RunProgress {
    std::uint64_t filesChecked = 0;
    std::uint64_t filesCopied = 0;
    // Whole files copied, and the part of the file being copied now.
    std::uint64_t bytesCopied = 0;
    // The file being copied: bytes done of its size; both 0 between files.
    std::uint64_t fileDone = 0;
    std::uint64_t fileSize = 0;

    // The bytes of the copies finished, without the part of the file in progress.
    std::uint64_t wholeFileBytes() const { return bytesCopied - fileDone; }
    // How far the file in progress has got, in percent; 0 between files.
    std::uint64_t filePercent() const { return fileSize > 0 ? fileDone * 100 / fileSize : 0; }
};

// Everything a run (a backup, a watch) says to whoever started it, and what it asks of
// them: given to the run by its caller, so each call up into a window shows in a signature.
// Each member does nothing by default.
class RunChannel {
  public:
    virtual ~RunChannel() = default;

    // Called after every file and every chunk of a large one: the receiver decides how
    // often it is worth showing.
    virtual void Progress(const RunProgress& progress);
    // Where the run lets the caller's pending events through (a window's clicks and
    // timers). Any handler may run here, a nested run included.
    virtual void DoEvents();
    // The modal OK box titled with the product name.
    virtual void MsgBox(const std::string& text);
    // Asked after each step: true ends the run at the next file or folder.
    virtual bool StopRequested();
};

// A channel nobody listens to: no progress, no events, no boxes, no stop.
RunChannel& QuietChannel();

} // namespace platform
