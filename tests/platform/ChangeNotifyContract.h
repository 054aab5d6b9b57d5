#pragma once

#include "Environment.h"
#include "TempFolder.h"
#include "platform/ChangeNotify.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

// What the watcher relies on of the change notifications, whatever carries them: the
// contract every platform's implementation is held to, with a small fixture and the filter
// cases each platform adds to the shared ones.
namespace changenotify {

constexpr std::uint32_t kWatcherFilter = platform::FILE_NOTIFY_CHANGE_FILE_NAME |
                                         platform::FILE_NOTIFY_CHANGE_ATTRIBUTES |
                                         platform::FILE_NOTIFY_CHANGE_LAST_WRITE;

// How long after the call that made a change the platform may take to report it: none where
// the change is queued by that call, a moment where the system reports it later.
extern const std::uint32_t kSettleMs;
// Whether the process's count of open descriptors moves only with what a test opens, so
// that a test can be held to leaving it as it was (threads and the system's own handles
// move it on Windows).
extern const bool kCountsEveryDescriptor;

// A watched folder holding a file, an empty subfolder and a subfolder with a file; nothing
// is left open after a test.
class WatchedFolder : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    platform::ChangeHandle open(std::uint32_t filter, bool subtree = false);

    testsupport::TempFolder folder;
    int descriptorsBefore = 0;
    std::vector<platform::ChangeHandle> opened;
};

struct FilterCase {
    const char* name;
    std::uint32_t filter;
    bool subtree;
    std::function<void(const testsupport::TempFolder&)> change;
    bool signals;
};

inline void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class FilterTest : public WatchedFolder, public ::testing::WithParamInterface<FilterCase> {};

} // namespace changenotify
