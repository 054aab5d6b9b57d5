#include "platform/ChangeNotify.h"

#include "Environment.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using testsupport::OpenDescriptorCount;
using testsupport::TempFolder;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kWatcherFilter =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_LAST_WRITE;

// A watched folder holding a file, an empty subfolder and a subfolder with a file.
class WatchedFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(folder / "a.txt", "alpha");
        fs::create_directory(folder / "empty");
        fs::create_directory(folder / "sub");
        WriteFile(folder / "sub/inner.txt", "inner");
        descriptorsBefore = OpenDescriptorCount();
    }
    void TearDown() override {
        for (ChangeHandle handle : opened)
            FindCloseChangeNotification(handle);
        EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
    }

    ChangeHandle open(std::uint32_t filter) {
        const ChangeHandle handle = FindFirstChangeNotification(folder.path(), false, filter);
        EXPECT_GT(handle, 0);
        opened.push_back(handle);
        return handle;
    }

    TempFolder folder;
    int descriptorsBefore = 0;
    std::vector<ChangeHandle> opened;
};

struct FilterCase {
    const char* name;
    std::uint32_t filter;
    std::function<void(const TempFolder&)> change;
    bool signals;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

void Chmod(const std::string& path, mode_t mode) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

const FilterCase kFilterCases[] = {
    // What the watcher asks for: files named, attributes, writes.
    {"CreateFile", kWatcherFilter, [](auto& f) { WriteFile(f / "b.txt", ""); }, true},
    {"DeleteFile", kWatcherFilter, [](auto& f) { fs::remove(f / "a.txt"); }, true},
    {"RenameFile", kWatcherFilter, [](auto& f) { fs::rename(f / "a.txt", f / "b.txt"); }, true},
    {"MoveFileIntoSubfolder", kWatcherFilter,
     [](auto& f) { fs::rename(f / "a.txt", f / "sub/a.txt"); }, true},
    {"RewriteFile", kWatcherFilter, [](auto& f) { WriteFile(f / "a.txt", "omega"); }, true},
    {"TouchFile", kWatcherFilter,
     [](auto& f) { fs::last_write_time(f / "a.txt", fs::file_time_type::clock::now()); }, true},
    {"ChmodFile", kWatcherFilter, [](auto& f) { Chmod(f / "a.txt", 0600); }, true},
    {"ChmodSubfolder", kWatcherFilter, [](auto& f) { Chmod(f / "sub", 0700); }, true},
    {"MakeSubfolder", kWatcherFilter, [](auto& f) { fs::create_directory(f / "new"); }, false},
    {"RemoveSubfolder", kWatcherFilter, [](auto& f) { fs::remove(f / "empty"); }, false},
    {"RenameSubfolder", kWatcherFilter, [](auto& f) { fs::rename(f / "sub", f / "moved"); }, false},
    {"CreateFileInSubfolder", kWatcherFilter, [](auto& f) { WriteFile(f / "sub/new.txt", "x"); },
     false},
    {"RewriteFileInSubfolder", kWatcherFilter,
     [](auto& f) { WriteFile(f / "sub/inner.txt", "changed"); }, false},
    {"DeleteFileInSubfolder", kWatcherFilter, [](auto& f) { fs::remove(f / "sub/inner.txt"); },
     false},
    {"ChmodWatchedFolderItself", kWatcherFilter, [](auto& f) { Chmod(f.path(), 0750); }, false},
    {"ReadFile", kWatcherFilter,
     [](auto& f) {
         std::string text;
         std::ifstream(f / "a.txt") >> text;
     },
     false},
    // Each kind alone is honoured and nothing more.
    {"NamesOnlyIgnoreRewrite", FILE_NOTIFY_CHANGE_FILE_NAME,
     [](auto& f) { WriteFile(f / "a.txt", "omega"); }, false},
    {"NamesOnlyIgnoreChmod", FILE_NOTIFY_CHANGE_FILE_NAME,
     [](auto& f) { Chmod(f / "a.txt", 0600); }, false},
    {"AttributesOnlyIgnoreRewrite", FILE_NOTIFY_CHANGE_ATTRIBUTES,
     [](auto& f) { WriteFile(f / "a.txt", "omega"); }, false},
    {"AttributesOnlySeeChmod", FILE_NOTIFY_CHANGE_ATTRIBUTES,
     [](auto& f) { Chmod(f / "a.txt", 0600); }, true},
    {"LastWriteOnlyIgnoreChmod", FILE_NOTIFY_CHANGE_LAST_WRITE,
     [](auto& f) { Chmod(f / "a.txt", 0600); }, false},
    {"LastWriteOnlySeeRewrite", FILE_NOTIFY_CHANGE_LAST_WRITE,
     [](auto& f) { WriteFile(f / "a.txt", "omega"); }, true},
    {"FolderNamesSeeMakeSubfolder", FILE_NOTIFY_CHANGE_DIR_NAME,
     [](auto& f) { fs::create_directory(f / "new"); }, true},
    {"FolderNamesIgnoreCreateFile", FILE_NOTIFY_CHANGE_DIR_NAME,
     [](auto& f) { WriteFile(f / "b.txt", ""); }, false},
};

class FilterTest : public WatchedFolder, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterTest, OnlyFilteredChangesSignal) {
    const ChangeHandle handle = open(GetParam().filter);
    GetParam().change(folder);
    // Events are queued by the call that made the change, so a zero wait sees them.
    EXPECT_EQ(WaitForSingleObject(handle, 0), GetParam().signals ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
}

INSTANTIATE_TEST_SUITE_P(Changes, FilterTest, ::testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WatchedFolder, SignalLastsUntilRearmedAndLaterChangesSignalAgainAtOnce) {
    const ChangeHandle handle = open(kWatcherFilter);
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_TIMEOUT);

    WriteFile(folder / "b.txt", "1");
    WriteFile(folder / "c.txt", "2");
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_OBJECT_0) << "reset by a wait";

    // Both changes came before the signal, so they are spent by it.
    EXPECT_TRUE(FindNextChangeNotification(handle));
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_TIMEOUT);

    // A change between the signal and the re-arm is not lost.
    Chmod(folder / "a.txt", 0600);
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_OBJECT_0);
    Chmod(folder / "a.txt", 0644);
    EXPECT_TRUE(FindNextChangeNotification(handle));
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_OBJECT_0);
}

TEST_F(WatchedFolder, WaitWakesForAChangeMadeWhileItSleeps) {
    const ChangeHandle handle = open(kWatcherFilter);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        WriteFile(folder / "late.txt", "x");
    });
    const auto start = std::chrono::steady_clock::now();
    const std::uint32_t result = WaitForSingleObject(handle, 20000);
    const auto waited = std::chrono::steady_clock::now() - start;
    writer.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    EXPECT_LT(waited, std::chrono::seconds(10));
}

TEST_F(WatchedFolder, TimeoutReturnsOnlyAfterTheTimeHasPassed) {
    const ChangeHandle handle = open(kWatcherFilter);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(handle, 60), WAIT_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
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

TEST_F(WatchedFolder, HandlesArePositiveDistinctAndClosedOnce) {
    const int before = OpenDescriptorCount();
    const ChangeHandle first = FindFirstChangeNotification(folder.path(), false, kWatcherFilter);
    const ChangeHandle second = FindFirstChangeNotification(folder.path(), false, kWatcherFilter);
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(OpenDescriptorCount(), before + 2);

    EXPECT_TRUE(FindCloseChangeNotification(first));
    EXPECT_FALSE(FindCloseChangeNotification(first));
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_FAILED);
    // The other handle is untouched by closing the first.
    WriteFile(folder / "b.txt", "");
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(FindCloseChangeNotification(second));
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(ChangeNotifyHandles, HandlesNotOpenFailAtOnce) {
    // 1 is a descriptor number (standard output), never a handle of ours.
    for (ChangeHandle handle : {0, -1, 1, 424242}) {
        SCOPED_TRACE(handle);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(WaitForSingleObject(handle, 30000), WAIT_FAILED);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_FALSE(FindNextChangeNotification(handle));
        EXPECT_FALSE(FindCloseChangeNotification(handle));
    }
}

struct RefusedCase {
    const char* name;
    std::function<std::string(const TempFolder&)> path;
    bool subtree;
    std::uint32_t filter;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

const RefusedCase kRefusedCases[] = {
    {"MissingFolder", [](auto& f) { return f / "missing"; }, false, kWatcherFilter},
    {"RegularFile", [](auto& f) { return f / "a.txt"; }, false, kWatcherFilter},
    {"EmptyPath", [](auto&) { return std::string(); }, false, kWatcherFilter},
    // Cut at the NUL, the path would name the folder itself: watching it would be wrong.
    {"NulInPath", [](auto& f) { return f.path() + std::string("\0/missing", 9); }, false,
     kWatcherFilter},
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
                         [](const auto& info) { return std::string(info.param.name); });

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

} // namespace
