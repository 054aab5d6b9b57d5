// The engine on the Windows file-system layer: status codes with real attribute bits,
// whole-tree runs, read-only and locked files, letter case, long paths, and leftovers of
// a run that was killed.
#include "RecordingChannel.h"
#include "engine/FileSync.h"
#include "platform/TemporaryName.h"
#include "platform/win32/WinError.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace FileSync;
using namespace platform;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t T = 1'000'000'000; // 2001-09-09
constexpr std::int64_t kEpochDifference = 116444736000000000LL;

std::wstring wide(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

// A folder tree under the temporary folder for one test, removed afterwards. Paths are
// UTF-8 and use Windows separators.
class Tree {
  public:
    Tree() {
        std::random_device random;
        root_ = (fs::temp_directory_path() / ("pellmora-test-" + std::to_string(random())));
        fs::create_directories(root_);
    }
    ~Tree() {
        // Read-only files would stop the removal; the \\?\ form reaches the deepest.
        const fs::path whole(L"\\\\?\\" + root_.wstring());
        std::error_code ec;
        for (fs::recursive_directory_iterator it(whole, ec), end; !ec && it != end;
             it.increment(ec))
            SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(whole, ec);
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    std::string path(const std::string& relative = "") const {
        fs::path p = relative.empty() ? root_ : root_ / wide(relative);
        const auto text = p.make_preferred().u8string();
        return std::string(text.begin(), text.end());
    }
    std::string file(const std::string& relative, const std::string& content,
                     std::int64_t seconds = T, DWORD attributes = 0) const {
        const std::string p = path(relative);
        fs::create_directories(fs::path(wide(p)).parent_path());
        SetFileAttributesW(wide(p).c_str(), FILE_ATTRIBUTE_NORMAL);
        std::ofstream(fs::path(wide(p)), std::ios::binary | std::ios::trunc) << content;
        setTime(p, seconds);
        if (attributes)
            setAttributes(p, attributes);
        return p;
    }

    static void setTime(const std::string& p, std::int64_t seconds, std::int64_t ticks = 0) {
        HANDLE h = CreateFileW(wide(p).c_str(), FILE_WRITE_ATTRIBUTES, 7, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << p;
        const std::int64_t value = seconds * 10'000'000 + ticks + kEpochDifference;
        FILETIME time{DWORD(value & 0xFFFFFFFF), DWORD(std::uint64_t(value) >> 32)};
        EXPECT_TRUE(SetFileTime(h, nullptr, &time, &time)) << p;
        CloseHandle(h);
    }
    static void setAttributes(const std::string& p, DWORD attributes) {
        ASSERT_TRUE(SetFileAttributesW(wide(p).c_str(), attributes)) << p;
    }
    static DWORD attributes(const std::string& p) {
        return GetFileAttributesW(wide(p).c_str()) &
               (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                FILE_ATTRIBUTE_ARCHIVE);
    }
    static std::int64_t mtime(const std::string& p) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(wide(p).c_str(), GetFileExInfoStandard, &data))
            return -1;
        const std::int64_t ticks = (std::int64_t(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                   data.ftLastWriteTime.dwLowDateTime;
        return (ticks - kEpochDifference) / 10'000'000;
    }
    static std::string read(const std::string& p) {
        std::ifstream in(fs::path(wide(p)), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Names in a folder, sorted, hidden ones included, in their letter case on disk.
    static std::vector<std::string> names(const std::string& folder) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(fs::path(wide(folder)))) {
            const auto text = e.path().filename().u8string();
            out.emplace_back(text.begin(), text.end());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    fs::path root_;
};

std::string reasons(const std::vector<NotCopied>& items) {
    std::string out;
    for (const auto& i : items)
        out += i.path + ": " + i.reason + "\n";
    return out;
}

std::map<std::string, std::int32_t> codesByName(const FileStatusTable& table) {
    std::map<std::string, std::int32_t> out;
    for (std::size_t i = 1; i < table.size(); ++i)
        out[table[i].name] = table[i].code;
    return out;
}

constexpr DWORD kReadOnly = FILE_ATTRIBUTE_READONLY;
constexpr DWORD kHidden = FILE_ATTRIBUTE_HIDDEN;
constexpr DWORD kSystem = FILE_ATTRIBUTE_SYSTEM;
constexpr DWORD kArchive = FILE_ATTRIBUTE_ARCHIVE;

TEST(Win32Engine, StatusCodesCompareWholeSecondsSizesAndAttributeBits) {
    struct Case {
        const char* name;
        std::string copy;
        std::int64_t seconds;
        DWORD attributes;
        std::int32_t code;
    };
    const Case cases[] = {
        {"equal", "12345", T, kArchive, Status::Equal},
        {"older", "12345", T - 1, kArchive, Status::SourceNewer},
        {"newer", "12345", T + 1, kArchive, Status::CopyNewer},
        {"resized", "123", T, kArchive, Status::SizeDiffers},
        {"hidden", "12345", T, kArchive | kHidden, Status::AttributesDiffer},
        {"readonly", "12345", T, kArchive | kReadOnly, Status::AttributesDiffer},
        {"system", "12345", T, kArchive | kSystem, Status::AttributesDiffer},
        {"all", "1", T - 5, kHidden,
         Status::SourceNewer | Status::SizeDiffers | Status::AttributesDiffer},
    };
    Tree t;
    for (const Case& c : cases) {
        t.file(std::string("src\\") + c.name, "12345", T, kArchive);
        t.file(std::string("dst\\") + c.name, c.copy, c.seconds, c.attributes);
    }
    t.file("src\\missing", "x");
    t.file("dst\\extra", "x");
    // Within the same whole second the fraction makes no difference.
    Tree::setTime(t.path("dst\\equal"), T, 9'000'000);

    const auto table = CompareFolders(t.path("src"), t.path("dst"));
    ASSERT_TRUE(table);
    const auto codes = codesByName(*table);
    for (const Case& c : cases)
        EXPECT_EQ(codes.at(c.name), c.code) << c.name;
    EXPECT_EQ(codes.at("missing"), Status::CopyMissing);
    EXPECT_EQ(codes.at("extra"), Status::DestinationOnly);

    // A difference in attributes alone copies nothing; an older copy is replaced, a newer
    // one kept.
    EXPECT_EQ(DecideCopyAction(Status::AttributesDiffer), CopyAction::None);
    EXPECT_EQ(DecideCopyAction(Status::SourceNewer), CopyAction::ToDestination);
    EXPECT_EQ(DecideCopyAction(Status::CopyNewer), CopyAction::Keep);
}

TEST(Win32Engine, TheVolumeSaysHowItMatchesNamesAndKeepsTimes) {
    Tree t;
    t.file("f\\x.txt", "x");
    FileSystem fs;
    Folder folder;
    ASSERT_FALSE(fs.openFolder(t.path("f"), folder));
    // The volumes Windows (and Wine) present match names without letter case, and keep
    // times to a fraction of a second over any year a file may carry.
    EXPECT_TRUE(fs.foldsNames(folder));
    const TimeLimits limits = fs.timeLimits(folder);
    EXPECT_EQ(limits.resolutionSeconds, 1);
    EXPECT_GE(limits.latest, std::int64_t(1) << 33);
    // The probes leave nothing behind.
    EXPECT_EQ(Tree::names(t.path("f")), std::vector<std::string>{"x.txt"});
}

// The volume a destination lives on has a name of its own, and a run told of another one
// writes nothing: not into the folder, and not on a drive whose letter is not there.
TEST(Win32Engine, ADestinationOnAnotherVolumeThanTheRememberedOneIsNotWritten) {
    Tree t;
    t.file("src\\a.txt", "a");
    SyncReport first;
    SyncFolder(t.path("src"), t.path("dst"), &first);
    ASSERT_EQ(first.problem, RunProblem::None);
    EXPECT_FALSE(first.destinationVolume.empty());

    RunOptions elsewhere;
    elsewhere.expectedVolume = "guid:\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\";
    t.file("src\\b.txt", "b");
    SyncReport moved;
    SyncFolder(t.path("src"), t.path("dst"), &moved, {.options = elsewhere});
    EXPECT_EQ(moved.problem, RunProblem::DestinationNotConnected);
    EXPECT_EQ(Tree::names(t.path("dst")), std::vector<std::string>{"a.txt"});

    // A drive letter no volume has: the disk of a backup on it is not connected.
    char letter = 'Q';
    while (letter < 'Z' && (GetLogicalDrives() >> (letter - 'A') & 1))
        ++letter;
    const std::string unused = std::string(1, letter) + ":\\Backup";
    SyncReport missing;
    SyncFolder(t.path("src"), unused, &missing, {.options = elsewhere});
    EXPECT_EQ(missing.problem, RunProblem::DestinationNotConnected);
    EXPECT_EQ(missing.problemFolder, unused);

    SyncReport same;
    RunOptions here;
    here.expectedVolume = first.destinationVolume;
    SyncFolder(t.path("src"), t.path("dst"), &same, {.options = here});
    EXPECT_EQ(same.problem, RunProblem::None);
    EXPECT_EQ(Tree::read(t.path("dst\\b.txt")), "b");
}

TEST(Win32Engine, FirstRunCopiesTheTreeWithTimesAndAttributesAndASecondRunCopiesNothing) {
    Tree t;
    t.file("src\\a.txt", "alpha", T + 7);
    t.file("src\\sub\\b.txt", "beta", T + 8, kHidden | kArchive);
    t.file("src\\sub\\deeper\\c.txt", "gamma", T + 9, kReadOnly);
    t.file("src\\sub\\deeper\\ünï ✓.txt", "names", T + 10);

    SyncReport first;
    SyncFolder(t.path("src"), t.path("dst"), &first);
    EXPECT_TRUE(first.notCopied.empty()) << reasons(first.notCopied);
    EXPECT_EQ(first.filesCopied, 4u);
    EXPECT_EQ(Tree::read(t.path("dst\\sub\\deeper\\ünï ✓.txt")), "names");
    EXPECT_EQ(Tree::mtime(t.path("dst\\a.txt")), T + 7);
    EXPECT_EQ(Tree::mtime(t.path("dst\\sub\\deeper\\c.txt")), T + 9);
    // The copy carries the source's bits (Wine adds the archive bit to every file).
    for (const char* name : {"sub\\b.txt", "sub\\deeper\\c.txt"})
        EXPECT_EQ(Tree::attributes(t.path(std::string("dst\\") + name)),
                  Tree::attributes(t.path(std::string("src\\") + name)))
            << name;
    EXPECT_TRUE(Tree::attributes(t.path("dst\\sub\\b.txt")) & kHidden);
    EXPECT_TRUE(Tree::attributes(t.path("dst\\sub\\deeper\\c.txt")) & kReadOnly);
    EXPECT_EQ(Tree::names(t.path("dst\\sub")), (std::vector<std::string>{"b.txt", "deeper"}));

    SyncReport second;
    SyncFolder(t.path("src"), t.path("dst"), &second);
    EXPECT_EQ(second.filesCopied, 0u);
    EXPECT_TRUE(second.notCopied.empty()) << reasons(second.notCopied);
}

TEST(Win32Engine, AReadOnlyCopyIsReplacedAndTakesTheSourceAttributes) {
    Tree t;
    t.file("src\\f.txt", "new content", T + 100, kArchive);
    t.file("dst\\f.txt", "old", T, kReadOnly | kHidden);
    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report);
    EXPECT_TRUE(report.notCopied.empty()) << reasons(report.notCopied);
    EXPECT_EQ(Tree::read(t.path("dst\\f.txt")), "new content");
    EXPECT_EQ(Tree::attributes(t.path("dst\\f.txt")), kArchive);
    EXPECT_EQ(Tree::names(t.path("dst")), std::vector<std::string>{"f.txt"});
}

TEST(Win32Engine, ASourceFileLockedByAnotherProgramIsReportedAndTheRestIsCopied) {
    Tree t;
    t.file("src\\a.txt", "a");
    const std::string locked = t.file("src\\locked.txt", "held");
    t.file("src\\z.txt", "z");
    HANDLE holder =
        CreateFileW(wide(locked).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report);
    CloseHandle(holder);
    ASSERT_EQ(report.notCopied.size(), 1u) << reasons(report.notCopied);
    EXPECT_NE(report.notCopied[0].path.find("locked.txt"), std::string::npos);
    const std::string sharing = platform::win32::WindowsError(ERROR_SHARING_VIOLATION).message();
    EXPECT_NE(report.notCopied[0].reason.find(sharing), std::string::npos)
        << report.notCopied[0].reason;
    EXPECT_EQ(Tree::names(t.path("dst")), (std::vector<std::string>{"a.txt", "z.txt"}));

    // Once the other program lets go, the next run takes it.
    SyncReport again;
    SyncFolder(t.path("src"), t.path("dst"), &again);
    EXPECT_TRUE(again.notCopied.empty()) << reasons(again.notCopied);
    EXPECT_EQ(Tree::read(t.path("dst\\locked.txt")), "held");
}

TEST(Win32Engine, NamesThatDifferOnlyInLetterCaseAreOneFile) {
    Tree t;
    t.file("src\\Report.TXT", "new", T + 10);
    t.file("src\\Photos\\IMG.jpg", "jpeg", T);
    t.file("dst\\report.txt", "old", T);
    t.file("dst\\PHOTOS\\img.JPG", "jpeg", T);
    const auto table = CompareFolders(t.path("src"), t.path("dst"));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 2u);
    EXPECT_EQ((*table)[1].name, "Report.TXT");
    EXPECT_EQ((*table)[1].code, Status::SourceNewer);

    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report);
    EXPECT_TRUE(report.notCopied.empty()) << reasons(report.notCopied);
    EXPECT_EQ(report.filesCopied, 1u);
    EXPECT_EQ(Tree::names(t.path("dst")).size(), 2u);
    EXPECT_EQ(Tree::read(t.path("dst\\report.txt")), "new");
}

TEST(Win32Engine, PathsLongerThan260CharactersWork) {
    Tree t;
    std::string deep = "src";
    while (t.path(deep).size() < 300)
        deep += "\\a-folder-name-of-some-length";
    // Made through the \\?\ form, as the plain one cannot reach that far.
    ASSERT_TRUE(fs::create_directories(fs::path(L"\\\\?\\" + wide(t.path(deep)))));
    const std::string file = deep + "\\file.txt";
    {
        std::ofstream out(fs::path(L"\\\\?\\" + wide(t.path(file))), std::ios::binary);
        out << "far down";
    }
    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report);
    EXPECT_TRUE(report.notCopied.empty()) << reasons(report.notCopied);
    EXPECT_EQ(report.filesCopied, 1u);
    const std::string copied = "dst" + file.substr(3);
    EXPECT_EQ(Tree::read("\\\\?\\" + t.path(copied)), "far down");
}

TEST(Win32Engine, TemporaryFilesOfAKilledRunAreRemovedAndTheRerunIsClean) {
    Tree t;
    t.file("src\\f.txt", "whole new content", T + 10);
    t.file("dst\\f.txt", "old copy", T);
    // What a run killed mid-copy leaves: the old copy under the name, a temporary file of
    // a process that no longer exists beside it, and one that is still being written.
    TemporaryOwner dead = CurrentTemporaryOwner();
    dead.process += 1;
    const std::string leftover = t.file("dst\\" + MakeTemporaryName(dead, 7), "half");
    const std::string live = t.path("dst\\" + MakeTemporaryName(dead, 8));
    HANDLE writer =
        CreateFileW(wide(live).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    // A user's file that only looks like one is never touched.
    t.file("dst\\.pellmora-notours.tmp", "mine");

    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report);
    CloseHandle(writer);
    EXPECT_TRUE(report.notCopied.empty()) << reasons(report.notCopied);
    EXPECT_EQ(Tree::read(t.path("dst\\f.txt")), "whole new content");
    const auto names = Tree::names(t.path("dst"));
    EXPECT_EQ(std::count(names.begin(), names.end(), fs::path(leftover).filename().string()), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), fs::path(live).filename().string()), 1)
        << "a file still held by its writer stays";
    EXPECT_EQ(std::count(names.begin(), names.end(), ".pellmora-notours.tmp"), 1);
    EXPECT_EQ(names.size(), 3u);
}

TEST(Win32Engine, ExitDuringACopyLeavesNoTemporaryFileBehind) {
    Tree t;
    // Large enough that the copy reports progress between its chunks.
    t.file("src\\big.bin", std::string(40u << 20, 'x'), T + 10);
    t.file("dst\\big.bin", "old", T);
    bool removed = false;
    testsupport::RecordingChannel channel;
    channel.onEvents = [&] {
        if (removed)
            return;
        // Exit calls this, then ends the process; the copy's handles close with it.
        RemoveTemporaryFiles();
        removed = true;
    };
    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report, {.channel = &channel});
    ASSERT_TRUE(removed);
    // This process goes on, so the marked copy could not take its name: the old copy
    // stands, whole, and no temporary file is left.
    EXPECT_EQ(Tree::read(t.path("dst\\big.bin")), "old");
    EXPECT_EQ(Tree::names(t.path("dst")), std::vector<std::string>{"big.bin"});
    EXPECT_EQ(report.notCopied.size(), 1u);
}

TEST(Win32Engine, ACopyInProgressIsHiddenAndTheFinishedCopyTakesTheSourceAttributes) {
    Tree t;
    // Large enough that the copy lets pending events through between its chunks.
    t.file("src\\big.bin", std::string(20u << 20, 'x'), T + 10);
    t.file("src\\shown.txt", "plain", T + 10);
    t.file("src\\secret.txt", "hidden by its owner", T + 10, FILE_ATTRIBUTE_HIDDEN);
    std::vector<DWORD> seen;
    testsupport::RecordingChannel channel;
    channel.onEvents = [&] {
        for (const std::string& name : Tree::names(t.path("dst")))
            if (ParseTemporaryName(name))
                seen.push_back(GetFileAttributesW(wide(t.path("dst\\" + name)).c_str()));
    };
    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report, {.channel = &channel});
    EXPECT_TRUE(report.notCopied.empty()) << reasons(report.notCopied);
    ASSERT_FALSE(seen.empty()) << "no copy was seen in progress";
    for (const DWORD attributes : seen) {
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN) << std::hex << attributes;
    }
    for (const char* name : {"big.bin", "shown.txt"})
        EXPECT_FALSE(GetFileAttributesW(wide(t.path(std::string("dst\\") + name)).c_str()) &
                     FILE_ATTRIBUTE_HIDDEN)
            << name;
    EXPECT_TRUE(GetFileAttributesW(wide(t.path("dst\\secret.txt")).c_str()) &
                FILE_ATTRIBUTE_HIDDEN);
}

} // namespace
