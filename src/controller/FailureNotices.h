#pragma once

#include "engine/FileSync.h"

#include <cstddef>
#include <optional>
#include <string>

namespace controller {

// A desktop notification to raise.
struct Notice {
    std::string title;
    std::string text;
    bool failure = false;
};

// Decides when a run is worth a desktop notification: when failures start or their set
// changes, and when runs work again after a failure; never again for the same failure,
// however often the timer repeats it. Only a window off the screen needs telling.
class FailureNotices {
  public:
    // After each run: the notice to raise, if any. `onScreen`: the user can see the window.
    std::optional<Notice> afterRun(const FileSync::SyncReport& report, bool onScreen);

  private:
    // What fails, by its cause and the paths not copied; none while runs work.
    std::optional<std::size_t> failing_;
};

} // namespace controller
