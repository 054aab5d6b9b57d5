#pragma once

#include "engine/FileSync.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace controller {

// The log of backup runs a user can read, one file of UTF-8 text lines:
//
//   2026-12-17 10:43:12 complete: 3 files copied, 1234 bytes, 0 items not copied; last complete run
//   2026-12-17 10:43:12 2026-12-17 10:44:12 failed: 0 files copied, 0 bytes, 1 item not copied
//   (Source folder not found.); last complete run 2026-12-17 10:43:12 2026-12-17 10:44:12   not
//   copied: /home/me/Documents: No such file or directory
//
// Every run line ends with the time the last complete run finished ("never" before one),
// so the newest line answers "when did my last good backup finish?" even after weeks of
// failures have rotated the older lines away. Past `limit` bytes the file is renamed to
// `<path>.1` (replacing an older one) and a new one is begun.
class RunLog {
  public:
    // `path` in UTF-8; an empty path keeps no log. Reads the last complete run from it.
    explicit RunLog(std::string path, std::uintmax_t limit = 1024 * 1024);

    // Adds a run that finished at `finished`. False when the log could not be written; the
    // run's outcome stands either way.
    bool Add(std::chrono::system_clock::time_point finished, const FileSync::SyncReport& report);

    // Adds a line of its own about the run that finished at `finished` (the alarm of a
    // mass change). False when the log could not be written.
    bool AddNote(std::chrono::system_clock::time_point finished, const std::string& text);

    // "YYYY-MM-DD HH:MM:SS" in local time, or "never".
    const std::string& LastCompleteRun() const { return lastComplete_; }
    const std::string& Path() const { return path_; }

    // Local time as the log writes it.
    static std::string TimeText(std::chrono::system_clock::time_point time);

    // At most this many items are listed for one run; a line then says how many more.
    static constexpr std::size_t kItemsPerRun = 1000;

  private:
    // Appends `text`, first starting a new file when it would grow past the limit.
    bool append(const std::string& text);

    std::string path_;
    std::uintmax_t limit_;
    std::string lastComplete_ = "never";
};

} // namespace controller
