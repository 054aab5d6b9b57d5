#include "ChangeNotifyContract.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace platform;
using testsupport::TempFolder;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace changenotify {

void WatchedFolder::SetUp() {
    WriteFile(folder / "a.txt", "alpha");
    fs::create_directory(folder / "empty");
    fs::create_directory(folder / "sub");
    WriteFile(folder / "sub/inner.txt", "inner");
    descriptorsBefore = testsupport::OpenDescriptorCount();
}

void WatchedFolder::TearDown() {
    for (ChangeHandle handle : opened)
        FindCloseChangeNotification(handle);
    // A skipped test has reported why, which may have opened what it needed to.
    if (kCountsEveryDescriptor && !IsSkipped()) {
        EXPECT_EQ(testsupport::OpenDescriptorCount(), descriptorsBefore);
    }
}

ChangeHandle WatchedFolder::open(std::uint32_t filter, bool subtree) {
    const ChangeHandle handle = FindFirstChangeNotification(folder.path(), subtree, filter);
    EXPECT_GT(handle, 0);
    opened.push_back(handle);
    return handle;
}

TEST_P(FilterTest, OnlyFilteredChangesSignal) {
    const ChangeHandle handle = open(GetParam().filter, GetParam().subtree);
    GetParam().change(folder);
    EXPECT_EQ(WaitForSingleObject(handle, kSettleMs),
              GetParam().signals ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
}

namespace {

const FilterCase kFilterCases[] = {
    // What the watcher asks for: files named, attributes, writes; in the folder itself.
    {"CreateFile", kWatcherFilter, false, [](auto& f) { WriteFile(f / "b.txt", ""); }, true},
    {"DeleteFile", kWatcherFilter, false, [](auto& f) { fs::remove(f / "a.txt"); }, true},
    {"RenameFile", kWatcherFilter, false, [](auto& f) { fs::rename(f / "a.txt", f / "b.txt"); },
     true},
    {"RewriteFile", kWatcherFilter, false, [](auto& f) { WriteFile(f / "a.txt", "omega"); }, true},
    {"ChangeAttributes", kWatcherFilter, false,
     [](auto& f) { testsupport::ChangeAttributes(f / "a.txt"); }, true},
    {"ReadFile", kWatcherFilter, false,
     [](auto& f) {
         std::string text;
         std::ifstream(f / "a.txt") >> text;
     },
     false},
    // Each kind alone is honoured and nothing more.
    {"NamesOnlyIgnoreRewrite", FILE_NOTIFY_CHANGE_FILE_NAME, false,
     [](auto& f) { WriteFile(f / "a.txt", "omega"); }, false},
    {"FolderNamesSeeMakeSubfolder", FILE_NOTIFY_CHANGE_DIR_NAME, false,
     [](auto& f) { fs::create_directory(f / "new"); }, true},
    {"FolderNamesIgnoreCreateFile", FILE_NOTIFY_CHANGE_DIR_NAME, false,
     [](auto& f) { WriteFile(f / "b.txt", ""); }, false},
    {"FileNamesIgnoreMakeSubfolder", FILE_NOTIFY_CHANGE_FILE_NAME, false,
     [](auto& f) { fs::create_directory(f / "new"); }, false},
    // Without the subtree, a subfolder's files are not the folder's.
    {"CreateFileInSubfolder", FILE_NOTIFY_CHANGE_FILE_NAME, false,
     [](auto& f) { WriteFile(f / "sub/new.txt", "x"); }, false},
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Contract, FilterTest, ::testing::ValuesIn(kFilterCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(WatchedFolder, SignalLastsUntilRearmed) {
    const ChangeHandle handle = open(kWatcherFilter);
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_TIMEOUT);

    WriteFile(folder / "b.txt", "1");
    EXPECT_EQ(WaitForSingleObject(handle, kSettleMs), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_OBJECT_0) << "reset by a wait";

    // The change came before the signal, so it is spent by it.
    EXPECT_TRUE(FindNextChangeNotification(handle));
    EXPECT_EQ(WaitForSingleObject(handle, kSettleMs), WAIT_TIMEOUT);

    WriteFile(folder / "c.txt", "2");
    EXPECT_EQ(WaitForSingleObject(handle, kSettleMs), WAIT_OBJECT_0);
}

// A change made between a signal and the re-arm signals at once after it; the watcher's
// "changed again" relies on it. Wine drops such a change.
TEST_F(WatchedFolder, ChangeBetweenSignalAndRearmIsNotLost) {
    if (testsupport::RunningUnderWine())
        GTEST_SKIP() << "Wine drops a change made before the re-arm";
    const ChangeHandle handle = open(kWatcherFilter);
    WriteFile(folder / "b.txt", "1");
    ASSERT_EQ(WaitForSingleObject(handle, kSettleMs), WAIT_OBJECT_0);
    WriteFile(folder / "c.txt", "2");
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    EXPECT_TRUE(FindNextChangeNotification(handle));
    EXPECT_EQ(WaitForSingleObject(handle, kSettleMs), WAIT_OBJECT_0);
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
    // Windows' wait counts in clock ticks of up to 16 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
}

TEST_F(WatchedFolder, HandlesArePositiveDistinctAndClosedOnce) {
    const int before = testsupport::OpenDescriptorCount();
    const ChangeHandle first = FindFirstChangeNotification(folder.path(), false, kWatcherFilter);
    const ChangeHandle second = FindFirstChangeNotification(folder.path(), false, kWatcherFilter);
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(testsupport::OpenDescriptorCount(), before + 2);

    EXPECT_TRUE(FindCloseChangeNotification(first));
    EXPECT_FALSE(FindCloseChangeNotification(first));
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_FAILED);
    // The other handle is untouched by closing the first.
    WriteFile(folder / "b.txt", "");
    EXPECT_EQ(WaitForSingleObject(second, kSettleMs), WAIT_OBJECT_0);
    EXPECT_TRUE(FindCloseChangeNotification(second));
    EXPECT_EQ(testsupport::OpenDescriptorCount(), before);
}

TEST(ChangeNotifyHandles, HandlesNotOpenFailAtOnce) {
    // 1 is a descriptor number (standard output) on Linux, never a handle of ours.
    for (ChangeHandle handle : {0, -1, 1, 424242}) {
        SCOPED_TRACE(handle);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(WaitForSingleObject(handle, 30000), WAIT_FAILED);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_FALSE(FindNextChangeNotification(handle));
        EXPECT_FALSE(FindCloseChangeNotification(handle));
    }
}

TEST_F(WatchedFolder, FoldersThatCannotBeWatchedAreRefused) {
    const std::string paths[] = {
        folder / "missing",
        folder / "a.txt",
        std::string(),
        // Cut at the NUL, the path would name the folder itself: watching it would be wrong.
        folder.path() + std::string("\0/missing", 9),
    };
    for (const std::string& path : paths)
        EXPECT_EQ(FindFirstChangeNotification(path, false, kWatcherFilter), INVALID_HANDLE_VALUE)
            << path;
    // TearDown checks that nothing was left open.
}

} // namespace changenotify
