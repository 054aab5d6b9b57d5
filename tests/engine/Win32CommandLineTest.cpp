// pellmora-sync.exe on a real tree: its exit codes and messages, paths as Windows writes
// them, names Win32 does not spell, a locked file, and a run killed in the middle of a copy.
#include "CommandLineTable.h"
#include "RemoveTree.h"
#include "RunProgram.h"
#include "SyncCommandLineRows.h"
#include "platform/win32/WinError.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::wstring wide(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

std::string utf8(const fs::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

class Scratch {
  public:
    Scratch() {
        std::random_device random;
        root_ = fs::temp_directory_path() / ("pellmora-cli-" + std::to_string(random()));
        fs::create_directories(root_);
    }
    ~Scratch() { testsupport::RemoveTree(root_.wstring()); }
    fs::path operator/(const std::string& relative) const { return root_ / wide(relative); }

  private:
    fs::path root_;
};

using Outcome = testsupport::ProgramOutcome;

Outcome runSync(const std::vector<std::string>& args) {
    return testsupport::RunProgram(PELLMORA_SYNC, args);
}

// Every way of calling the program, and what it answers, as on Linux. <dst> is a folder of
// its own for each row, not there before it.
TEST(CommandLine, ArgumentsAndWhatTheProgramAnswers) {
    Scratch s;
    write(s / "src\\a.txt", "12345");
    write(s / "src\\sub\\b.txt", "678");
    write(s / "afile", "x");
    // Besides the rows of every system: paths as Windows writes them, backslashes as they
    // are, with Windows' own reasons.
    std::vector<synccli::Row> rows = synccli::CommonRows();
    rows.insert(
        rows.end(),
        {
            // As Windows users ask for help, anywhere before "--".
            {{"/?"}, 0, "Usage: pellmora-sync [OPTION]... [--] ...", "", false},
            {{"<src>", "/?", "<dst>"}, 0, "Usage: pellmora-sync [OPTION]... [--] ...", "", false},
            {{"<src>", "<dst>", "c"},
             2,
             "",
             "pellmora-sync: extra operand \"c\"\n" + synccli::kTryHelp,
             false},
            {{"<missing>", "<dst>"},
             1,
             "",
             "pellmora-sync: cannot read the source folder \"<missing>\": ...",
             false},
            {{"<src>", "<file>"},
             1,
             "",
             "pellmora-sync: cannot use the destination folder \"<file>\": ...",
             false},
        });
    auto dst = [&](int n) { return s / ("dst" + std::to_string(n)); };
    testsupport::CheckCommandLineTable(
        rows,
        [&](int n) {
            return testsupport::Tokens{{"<src>", utf8(s / "src")},
                                       {"<dst>", utf8(dst(n))},
                                       {"<file>", utf8(s / "afile")},
                                       {"<missing>", utf8(s / "no such folder")},
                                       {"<sep>", "\\"},
                                       {"<a>", "a.txt"},
                                       {"<sub/b>", "sub\\b.txt"}};
        },
        [&](const std::vector<std::string>& args) { return runSync(args); },
        [&](const synccli::Row& row, int n, const std::string& shown) {
            EXPECT_EQ(fs::exists(dst(n)), row.makesDestination) << shown;
            if (row.makesDestination) {
                EXPECT_EQ(read(dst(n) / "sub\\b.txt"), "678") << shown;
            }
        });
}

TEST(CommandLine, BacksUpATreeAndASecondRunCopiesNothing) {
    Scratch s;
    // Folder names outside any code page reach the program whole as arguments.
    write(s / "Quelle ✓\\a.txt", "alpha");
    write(s / "Quelle ✓\\Fotos ✓\\jürgen.jpg", std::string(3000, 'j'));
    write(s / "Quelle ✓\\sub\\deeper\\c.txt", "gamma");
    const std::string src = utf8(s / "Quelle ✓"), dst = utf8(s / "backup");

    const Outcome first = runSync({src, dst});
    EXPECT_EQ(first.exitCode, 0u) << first.err;
    EXPECT_EQ(first.out, "Copied 3 files (2.9 KiB).\n");
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(read(s / "backup\\Fotos ✓\\jürgen.jpg"), std::string(3000, 'j'));
    EXPECT_EQ(read(s / "backup\\sub\\deeper\\c.txt"), "gamma");

    const Outcome second = runSync({src + "\\", dst});
    EXPECT_EQ(second.exitCode, 0u) << second.err;
    EXPECT_EQ(second.out, "Copied 0 files (0 bytes).\n");
}

// The \\?\ form, the only one that keeps a trailing dot or space: the file at `path` with
// its folders, or what it holds.
void writeExact(const fs::path& path, const std::string& content) {
    const std::wstring full = L"\\\\?\\" + path.wstring();
    for (std::size_t cut = full.find(L'\\', 4); cut != std::wstring::npos;
         cut = full.find(L'\\', cut + 1))
        CreateDirectoryW(full.substr(0, cut).c_str(), nullptr);
    HANDLE file = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << utf8(path);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, content.data(), DWORD(content.size()), &written, nullptr));
    CloseHandle(file);
}

std::string readExact(const fs::path& path) {
    return read(fs::path(L"\\\\?\\" + path.wstring()));
}

// Each of "d." and "sp " stands beside the name Win32 would make of it; each lands in the
// backup as itself, with its own bytes, and the run says it copied them all.
TEST(CommandLine, NamesEndingInADotOrASpaceAreBackedUpAsThemselves) {
    Scratch s;
    const std::vector<std::string> files = {"d.\\a.txt", "d\\b.txt", "sp \\a.txt",
                                            "sp\\b.txt", "f.",       "f"};
    for (const std::string& f : files)
        writeExact(s / ("src\\" + f), "[" + f + "]");
    const std::string src = utf8(s / "src"), dst = utf8(s / "backup");

    const Outcome first = runSync({src, dst});
    EXPECT_EQ(first.exitCode, 0u) << first.err;
    EXPECT_EQ(first.out, "Copied 6 files (47 bytes).\n");
    EXPECT_EQ(first.err, "");
    for (const std::string& f : files)
        EXPECT_EQ(readExact(s / ("backup\\" + f)), "[" + f + "]") << f;

    const Outcome second = runSync({src, dst});
    EXPECT_EQ(second.exitCode, 0u) << second.err;
    EXPECT_EQ(second.out, "Copied 0 files (0 bytes).\n");
}

TEST(CommandLine, ALockedFileIsListedAndTheRunSaysSoInItsExitCode) {
    Scratch s;
    write(s / "src\\a.txt", "a");
    write(s / "src\\locked.txt", "held");
    HANDLE holder = CreateFileW((s / "src\\locked.txt").c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const Outcome o = runSync({utf8(s / "src"), utf8(s / "backup")});
    CloseHandle(holder);
    EXPECT_EQ(o.exitCode, 1u);
    EXPECT_EQ(o.out, "Copied 1 file (1 byte); 1 not copied.\n");
    EXPECT_EQ(o.err, "pellmora-sync: not copied: source " + utf8(s / "src\\locked.txt") + ": " +
                         platform::win32::WindowsError(ERROR_SHARING_VIOLATION).message() + "\n");
}

TEST(CommandLine, ARunKilledMidCopyLeavesTheOldCopyAndTheNextRunFinishes) {
    Scratch s;
    const std::string big(96u << 20, 'n');
    write(s / "src\\big.bin", big);
    write(s / "backup\\big.bin", "old copy");
    // An old copy, older than its source.
    fs::last_write_time(s / "backup\\big.bin",
                        fs::last_write_time(s / "src\\big.bin") - std::chrono::hours(1));
    const std::string src = utf8(s / "src"), dst = utf8(s / "backup");

    testsupport::Program run(PELLMORA_SYNC, {src, dst}, s / "stdout.txt", s / "stderr.txt");
    ASSERT_TRUE(run.Started());
    // Killed as soon as its temporary file is there, while the data is being written.
    bool seen = false;
    for (int i = 0; i < 2000 && !seen; ++i) {
        for (const auto& e : fs::directory_iterator(s / "backup"))
            seen = seen || (e.path().filename().wstring().starts_with(L".pellmora-") &&
                            e.path().filename() != L".pellmora-versions");
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    TerminateProcess(run.Handle(), 9);
    run.Finish();
    EXPECT_TRUE(seen) << "the copy was over before it could be killed";
    const std::string afterKill = read(s / "backup\\big.bin");
    EXPECT_TRUE(afterKill == "old copy" || afterKill == big)
        << "a half-written copy stands: " << afterKill.size() << " bytes";

    const Outcome rerun = runSync({src, dst});
    EXPECT_EQ(rerun.exitCode, 0u) << rerun.err;
    EXPECT_TRUE(read(s / "backup\\big.bin") == big);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(s / "backup"))
        names.push_back(utf8(e.path().filename()));
    // The old copy was kept as a version, by whichever run replaced it; nothing else is left.
    EXPECT_EQ(names, (std::vector<std::string>{".pellmora-versions", "big.bin"}));
    bool keptOld = false;
    for (const auto& e : fs::recursive_directory_iterator(s / "backup" / ".pellmora-versions"))
        keptOld = keptOld || (e.is_regular_file() && read(e.path()) == "old copy");
    EXPECT_TRUE(keptOld);
}

} // namespace
