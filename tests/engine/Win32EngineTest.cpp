// The engine on the Windows file-system layer: status codes with real attribute bits,
// whole-tree runs, read-only and locked files, letter case, names Win32 does not spell,
// long paths, and leftovers of a run that was killed.
#include "RecordingChannel.h"
#include "RemoveTree.h"
#include "engine/FileSync.h"
#include "engine/Versions.h"
#include "platform/TemporaryName.h"
#include "platform/win32/WinError.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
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
    ~Tree() { testsupport::RemoveTree(root_.wstring()); }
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
    // Whether a file at `p` made with `attribute` keeps it; the file is removed again.
    static bool keepsAttribute(const std::string& p, DWORD attribute) {
        HANDLE h =
            CreateFileW(wide(p).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attribute, nullptr);
        CloseHandle(h);
        const bool kept = GetFileAttributesW(wide(p).c_str()) & attribute;
        DeleteFileW(wide(p).c_str());
        return kept;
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
    // Names in a folder, sorted, hidden ones included, in their letter case on disk; none
    // when there is no such folder. Listed by the system itself, which takes a \\?\ path as
    // it is spelt.
    static std::vector<std::string> names(const std::string& folder) {
        std::vector<std::string> out;
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW(wide(folder + "\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            return out;
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const auto text = fs::path(name).u8string();
            out.emplace_back(text.begin(), text.end());
        } while (FindNextFileW(find, &data));
        FindClose(find);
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
    // The copy it replaced is kept, hidden in the hidden versions folder, as it was.
    EXPECT_EQ(Tree::names(t.path("dst")),
              (std::vector<std::string>{".pellmora-versions", "f.txt"}));
    EXPECT_EQ(Tree::attributes(t.path("dst\\.pellmora-versions")) & kHidden, kHidden);
    ASSERT_FALSE(report.versionsFolder.empty());
    EXPECT_EQ(Tree::read(report.versionsFolder + "\\f.txt"), "old");
    EXPECT_EQ(Tree::attributes(report.versionsFolder + "\\f.txt") & (kReadOnly | kHidden),
              kReadOnly | kHidden);
    EXPECT_EQ(Tree::mtime(report.versionsFolder + "\\f.txt"), T);
    EXPECT_EQ(report.filesReplaced, 1u);
}

TEST(Win32Engine, VersionsAreListedAndRestoredBesideOrInPlace) {
    Tree t;
    t.file("src\\Letters\\notes.txt", "first", T);
    SyncFolder(t.path("src"), t.path("dst"));
    t.file("src\\Letters\\notes.txt", "second, longer", T + 100);
    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report);
    ASSERT_EQ(report.filesReplaced, 1u) << reasons(report.notCopied);
    std::vector<KeptVersion> versions;
    ASSERT_FALSE(ListVersions(t.path("dst"), versions));
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0].path, "Letters\\notes.txt");

    RestoreReport beside =
        RestoreVersions(t.path("src"), t.path("dst"), {.path = "Letters\\notes.txt", .before = 0});
    ASSERT_EQ(beside.restored.size(), 1u);
    EXPECT_EQ(Tree::read(beside.restored[0]), "first");
    EXPECT_EQ(Tree::read(t.path("src\\Letters\\notes.txt")), "second, longer");
    RestoreReport inPlace =
        RestoreVersions(t.path("src"), t.path("dst"),
                        {.path = "Letters", .before = 0, .place = RestorePlace::InPlace});
    EXPECT_TRUE(inPlace.notRestored.empty()) << reasons(inPlace.notRestored);
    EXPECT_EQ(Tree::read(t.path("src\\Letters\\notes.txt")), "first");
    SyncFolder(t.path("src"), t.path("dst"));
    EXPECT_EQ(Tree::read(t.path("dst\\Letters\\notes.txt")), "first");
}

// Made read-only at the source after the backup, or writable again: the copy follows
// without being copied again.
TEST(Win32Engine, TheReadOnlyAttributeFollowsTheSourceWithoutACopy) {
    Tree t;
    t.file("src\\f.txt", "same", T, kArchive);
    SyncReport first;
    SyncFolder(t.path("src"), t.path("dst"), &first);
    ASSERT_EQ(first.filesCopied, 1u);
    for (const DWORD set : {kReadOnly | kArchive, DWORD(kArchive)}) {
        Tree::setAttributes(t.path("src\\f.txt"), set);
        SyncReport report;
        SyncFolder(t.path("src"), t.path("dst"), &report);
        EXPECT_EQ(report.filesCopied, 0u);
        EXPECT_TRUE(report.notCopied.empty()) << reasons(report.notCopied);
        EXPECT_EQ(Tree::attributes(t.path("dst\\f.txt")) & kReadOnly, set & kReadOnly);
    }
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
    // The two names, and the versions folder with the copy replaced.
    EXPECT_EQ(Tree::names(t.path("dst")).size(), 3u);
    EXPECT_EQ(Tree::read(t.path("dst\\report.txt")), "new");
}

// The \\?\ form of a path: the only one in which a trailing dot or space stays.
std::string exact(const std::string& path) {
    return "\\\\?\\" + path;
}

// A file at `relative` in the tree, made with its folders through the \\?\ form, so that
// every name stays as it is spelt.
void fileExact(const Tree& t, const std::string& relative, const std::string& content,
               std::int64_t seconds) {
    for (std::size_t cut = relative.find('\\'); cut != std::string::npos;
         cut = relative.find('\\', cut + 1))
        CreateDirectoryW(wide(exact(t.path(relative.substr(0, cut)))).c_str(), nullptr);
    const std::string p = exact(t.path(relative));
    HANDLE file = CreateFileW(wide(p).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << p;
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, content.data(), DWORD(content.size()), &written, nullptr));
    CloseHandle(file);
    Tree::setTime(p, seconds);
}

// A folder beside one whose name differs only in letter case, as another system makes
// them: Win32 cannot, since it matches names without case. Under Wine the folder is made on
// its Linux side, in the folder Wine gives for `parent`; elsewhere there is no such side.
std::optional<bool> makeFolderFromLinuxSide(const std::string& parent, const std::string& name) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!unixName)
        return std::nullopt;
    char* unix = unixName(wide(parent).c_str());
    if (!unix)
        return false;
    // Wine hands a Linux program its words split at spaces, quotes and all: the test's
    // folders have none.
    std::wstring command = L"/bin/mkdir " + wide(unix) + L"/" + wide(name);
    HeapFree(GetProcessHeap(), 0, unix);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(L"Z:\\bin\\mkdir", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return false;
    // Wine gives no handle of a Linux program to wait on: the folder's listing tells.
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    for (int i = 0; i < 500; ++i) {
        const auto names = Tree::names(parent);
        if (std::find(names.begin(), names.end(), name) != names.end())
            return true;
        Sleep(10);
    }
    return false;
}

// Win32 strips a trailing dot or space from every path not in the \\?\ form, so each of
// these names reaches its neighbour there. Each is backed up as itself, byte for byte,
// and a second run finds everything in place.
TEST(Win32Engine, NamesEndingInADotOrASpaceAreBackedUpAsThemselves) {
    struct Case {
        std::string name, neighbour;
        bool folder;
    };
    const Case cases[] = {
        {"d.", "d", true},       {"sp ", "sp", true},
        {"e..", "e", true},      {"Dir.", "dir", true}, // in other letters too
        {"n. \\in.", "n", true},                        // one inside another
        {"f.", "f", false},      {"g ", "g", false},
    };
    Tree t;
    std::size_t files = 0;
    auto content = [](const std::string& name) { return "held by [" + name + "]"; };
    for (const Case& c : cases) {
        const std::string mine = c.folder ? c.name + "\\in.txt" : c.name;
        const std::string theirs = c.folder ? c.neighbour + "\\other.txt" : c.neighbour;
        fileExact(t, "src\\" + mine, content(c.name), T + 1);
        fileExact(t, "src\\" + theirs, content(c.neighbour), T + 2);
        files += 2;
    }
    SyncReport first;
    SyncFolder(t.path("src"), t.path("dst"), &first);
    EXPECT_TRUE(first.notCopied.empty()) << reasons(first.notCopied);
    EXPECT_EQ(first.filesCopied, files);
    for (const Case& c : cases) {
        const std::string mine = c.folder ? c.name + "\\in.txt" : c.name;
        const std::string theirs = c.folder ? c.neighbour + "\\other.txt" : c.neighbour;
        EXPECT_EQ(Tree::read(exact(t.path("dst\\" + mine))), content(c.name)) << c.name;
        EXPECT_EQ(Tree::read(exact(t.path("dst\\" + theirs))), content(c.neighbour)) << c.name;
        EXPECT_EQ(Tree::mtime(exact(t.path("dst\\" + mine))), T + 1) << c.name;
        if (c.folder) {
            EXPECT_EQ(Tree::names(exact(t.path("dst\\" + c.name))),
                      std::vector<std::string>{"in.txt"})
                << c.name;
            EXPECT_EQ(Tree::names(exact(t.path("dst\\" + c.neighbour))),
                      std::vector<std::string>{"other.txt"})
                << c.name;
        }
    }
    EXPECT_EQ(Tree::names(t.path("dst")), Tree::names(t.path("src")));

    SyncReport second;
    SyncFolder(t.path("src"), t.path("dst"), &second);
    EXPECT_EQ(second.filesCopied, 0u);
    EXPECT_TRUE(second.notCopied.empty()) << reasons(second.notCopied);
}

// Folders whose names differ only in letter case: the destination holds one of each pair
// (the first in byte order), and what lands in it is that folder's own content, never the
// other's. Which spelling the system gives back for an open folder's path depends on the
// order its volume lists them, so several pairs are taken.
TEST(Win32Engine, FoldersThatDifferOnlyInLetterCaseKeepTheirOwnContent) {
    const std::pair<std::string, std::string> pairs[] = {
        {"Dir", "dir"}, {"A", "a"}, {"Photos", "photos"}, {"MIX", "mix"}, {"Q", "q"}, {"Zz", "zz"},
    };
    Tree t;
    std::vector<std::string> expected;
    for (const auto& [owner, other] : pairs) {
        fileExact(t, "src\\" + owner + "\\in.txt", "held by " + owner, T);
        const auto made = makeFolderFromLinuxSide(t.path("src"), other);
        if (!made)
            GTEST_SKIP() << "no way to make two folders that differ only in letter case";
        ASSERT_TRUE(*made) << other;
        fileExact(t, "src\\" + other + "\\in.txt", "held by " + other + ", and longer", T + 5);
        fileExact(t, "src\\" + other + "\\deeper\\x.txt", "x", T);
        expected.push_back(
            t.path("src\\" + other) +
            "\\: another item of the source has this name on the destination: " + owner + "\n");
    }

    for (int run = 0; run < 2; ++run) {
        SyncReport report;
        SyncFolder(t.path("src"), t.path("dst"), &report);
        EXPECT_EQ(report.filesCopied, run == 0 ? std::size(pairs) : 0u) << run;
        std::vector<std::string> reported;
        for (const NotCopied& item : report.notCopied)
            reported.push_back(reasons({item}));
        std::sort(reported.begin(), reported.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(reported, expected) << run;
        for (const auto& [owner, other] : pairs) {
            EXPECT_EQ(Tree::names(t.path("dst\\" + owner)), std::vector<std::string>{"in.txt"})
                << owner;
            EXPECT_EQ(Tree::read(t.path("dst\\" + owner + "\\in.txt")), "held by " + owner);
        }
        EXPECT_EQ(Tree::names(t.path("dst")).size(), std::size(pairs));
    }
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
    const std::string leftover = t.file("dst\\" + MakeTemporaryName(dead, 7), "half", T,
                                        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY);
    // A copy of a user's file of such a name, whose source is gone, is not one of them.
    const std::string copy = t.file("dst\\" + MakeTemporaryName(dead, 9), "the last copy");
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
    EXPECT_EQ(std::count(names.begin(), names.end(), ".pellmora-versions"), 1); // the old f.txt
    // Only the temporary attribute tells it from a leftover; Wine's volumes drop it.
    const bool marked = Tree::keepsAttribute(t.path("dst\\probe"), FILE_ATTRIBUTE_TEMPORARY);
    EXPECT_EQ(std::count(names.begin(), names.end(), fs::path(copy).filename().string()),
              marked ? 1 : 0);
    EXPECT_EQ(names.size(), marked ? 5u : 4u);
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
    // The run folder was made for the old copy, which stands under its own name again.
    EXPECT_EQ(Tree::names(t.path("dst")),
              (std::vector<std::string>{".pellmora-versions", "big.bin"}));
    EXPECT_EQ(report.filesReplaced, 0u);
    std::vector<KeptVersion> versions;
    EXPECT_FALSE(ListVersions(t.path("dst"), versions));
    EXPECT_TRUE(versions.empty());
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
