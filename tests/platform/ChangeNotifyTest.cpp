// The change notifications on Linux (inotify): what the contract does not cover, such as
// modes, a subfolder's changes, a lost backlog and refusals that only Linux can produce.
#include "ChangeNotifyContract.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using testsupport::TempFolder;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace changenotify {

// Events are queued by the call that made the change, so a zero wait sees them.
const std::uint32_t kSettleMs = 0;
const bool kCountsEveryDescriptor = true;

namespace {

void Chmod(const std::string& path, mode_t mode) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

const FilterCase kLinuxCases[] = {
    {"MoveFileIntoSubfolder", kWatcherFilter, false,
     [](auto& f) { fs::rename(f / "a.txt", f / "sub/a.txt"); }, true},
    {"TouchFile", kWatcherFilter, false,
     [](auto& f) { fs::last_write_time(f / "a.txt", fs::file_time_type::clock::now()); }, true},
    {"ChmodSubfolder", kWatcherFilter, false, [](auto& f) { Chmod(f / "sub", 0700); }, true},
    // The watcher's filter with its write times: a subfolder's own changes are not the
    // folder's files changing (Windows sees the subfolder's time change instead).
    {"MakeSubfolder", kWatcherFilter, false, [](auto& f) { fs::create_directory(f / "new"); },
     false},
    {"RemoveSubfolder", kWatcherFilter, false, [](auto& f) { fs::remove(f / "empty"); }, false},
    {"RenameSubfolder", kWatcherFilter, false, [](auto& f) { fs::rename(f / "sub", f / "moved"); },
     false},
    {"CreateFileInSubfolder", kWatcherFilter, false,
     [](auto& f) { WriteFile(f / "sub/new.txt", "x"); }, false},
    {"RewriteFileInSubfolder", kWatcherFilter, false,
     [](auto& f) { WriteFile(f / "sub/inner.txt", "changed"); }, false},
    {"DeleteFileInSubfolder", kWatcherFilter, false,
     [](auto& f) { fs::remove(f / "sub/inner.txt"); }, false},
    {"ChmodWatchedFolderItself", kWatcherFilter, false, [](auto& f) { Chmod(f.path(), 0750); },
     false},
    {"NamesOnlyIgnoreChmod", FILE_NOTIFY_CHANGE_FILE_NAME, false,
     [](auto& f) { Chmod(f / "a.txt", 0600); }, false},
    {"AttributesOnlyIgnoreRewrite", FILE_NOTIFY_CHANGE_ATTRIBUTES, false,
     [](auto& f) { WriteFile(f / "a.txt", "omega"); }, false},
    {"AttributesOnlySeeChmod", FILE_NOTIFY_CHANGE_ATTRIBUTES, false,
     [](auto& f) { Chmod(f / "a.txt", 0600); }, true},
    {"LastWriteOnlyIgnoreChmod", FILE_NOTIFY_CHANGE_LAST_WRITE, false,
     [](auto& f) { Chmod(f / "a.txt", 0600); }, false},
    {"LastWriteOnlySeeRewrite", FILE_NOTIFY_CHANGE_LAST_WRITE, false,
     [](auto& f) { WriteFile(f / "a.txt", "omega"); }, true},
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Linux, FilterTest, ::testing::ValuesIn(kLinuxCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Two changes before one signal are spent by it, as one.
TEST_F(WatchedFolder, ChangesBeforeASignalAreSpentByIt) {
    const ChangeHandle handle = open(kWatcherFilter);
    WriteFile(folder / "b.txt", "1");
    WriteFile(folder / "c.txt", "2");
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(FindNextChangeNotification(handle));
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_TIMEOUT);
    // A mode change between the signal and the re-arm is not lost either.
    Chmod(folder / "a.txt", 0600);
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_OBJECT_0);
    Chmod(folder / "a.txt", 0644);
    EXPECT_TRUE(FindNextChangeNotification(handle));
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_OBJECT_0);
}

TEST_F(WatchedFolder, LostBacklogCountsAsAChange) {
    int queueLimit = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queueLimit;
    if (queueLimit <= 0 || queueLimit > 200000)
        GTEST_SKIP() << "queue limit " << queueLimit << " is unknown or too large to overflow";

    // Folder renames are queued (the filter needs the same kernel events for files) but do
    // not pass it; only the overflow they cause can signal. Each rename queues two events.
    const ChangeHandle handle = open(FILE_NOTIFY_CHANGE_FILE_NAME);
    for (int i = 0; i <= queueLimit / 4; ++i) {
        fs::rename(folder / "empty", folder / "moved");
        fs::rename(folder / "moved", folder / "empty");
    }
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_OBJECT_0);
}

struct RefusedCase {
    const char* name;
    std::function<std::string(const TempFolder&)> path;
    bool subtree;
    std::uint32_t filter;
};

inline void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

const RefusedCase kRefusedCases[] = {
    {"WholeSubtree", [](auto& f) { return f.path(); }, true, kWatcherFilter},
    {"NoKindOfChange", [](auto& f) { return f.path(); }, false, 0},
    {"UnsupportedKind", [](auto& f) { return f.path(); }, false, kWatcherFilter | 0x100},
};

class RefusedTest : public WatchedFolder, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTest, GivesInvalidHandleAndHoldsNothing) {
    const auto& param = GetParam();
    EXPECT_EQ(FindFirstChangeNotification(param.path(folder), param.subtree, param.filter),
              INVALID_HANDLE_VALUE);
    // TearDown checks that no descriptor was left behind.
}

INSTANTIATE_TEST_SUITE_P(Requests, RefusedTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(WatchedFolder, FolderThatMayNotBeReadIsRefused) {
    const std::string locked = folder / "locked";
    fs::create_directory(locked);
    Chmod(folder.path(), 0755);
    Chmod(locked, 0700);
    const ChangeHandle readable = FindFirstChangeNotification(locked, false, kWatcherFilter);
    ASSERT_GT(readable, 0) << "the folder itself can be watched by its owner";
    FindCloseChangeNotification(readable);
    // Root reads everything; as another file-system user it is refused like anyone else.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot)
        ::setfsuid(65534);
    else
        Chmod(locked, 0);
    const ChangeHandle handle = FindFirstChangeNotification(locked, false, kWatcherFilter);
    if (asRoot)
        ::setfsuid(0);
    EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
}

TEST_F(WatchedFolder, DescriptorLimitReachedIsRefused) {
    // The lowest free descriptor number is the one the next open would get.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const ChangeHandle handle = FindFirstChangeNotification(folder.path(), false, kWatcherFilter);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
}

} // namespace changenotify
