// The change notifications on the system's own calls: what the contract does not cover, a
// path no Windows name can hold.
#include "ChangeNotifyContract.h"

#include <gtest/gtest.h>

using namespace platform;

namespace changenotify {

// The system reports a change a moment after the call that made it returns.
const std::uint32_t kSettleMs = 500;
const bool kCountsEveryDescriptor = false;

TEST_F(WatchedFolder, APathThatIsNoUtf8IsRefused) {
    EXPECT_EQ(FindFirstChangeNotification("\xff\xfe not UTF-8", false, kWatcherFilter),
              INVALID_HANDLE_VALUE);
}

} // namespace changenotify
