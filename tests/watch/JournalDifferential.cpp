/*
 * Shared helpers for the change-journal tests: tree planting, file-system wrappers that count
 * listings and stats or fail copies at random, a source and destination pair synchronised through
 * a ChangeJournal, and a seeded mutator that changes both trees. JournalPair::tick runs
 * SyncChanges against the journal, and expectSameAsFullWalk then runs SyncFolder over the same
 * pair to check the journaled run left nothing behind. Mutator and FailingNowAndThen each own an
 * mt19937 seeded by the caller, so one seed from SeedFromEnvironment replays the same changes and
 * failures.
 */
#include "JournalDifferential.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using FileSync::SyncReport;

namespace journaltest {

// Duplicates are kept, so two identical items on one side must be matched by two on the other.
std::vector<std::string> Items(const std::vector<FileSync::NotCopied>& list) {
    std::vector<std::string> out;
    for (const auto& item : list)
        out.push_back(item.path + " | " + item.reason);
    std::sort(out.begin(), out.end());
    return out;
}

void WriteFile(const fs::path& p, const std::string& content, bool append) {
    // The temporary stream is flushed and closed at the end of the statement; if the file cannot
    // be opened, nothing is written and no error is raised.
    std::ofstream(p, std::ios::binary | (append ? std::ios::app : std::ios::trunc)) << content;
}

unsigned SeedFromEnvironment(unsigned fallback) {
    const char* text = std::getenv("PELLMORA_JOURNAL_SEED");
    // strtoul is given no end pointer, so text that is not a number yields seed 0, not `fallback`.
    return text ? unsigned(std::strtoul(text, nullptr, 10)) : fallback;
}

bool MovedFoldersMakeAFullWalk() {
#ifdef _WIN32
    // Wine is detected by ntdll exporting wine_get_version; Windows proper lacks that export.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

const char* const kMovedFolderReason =
    "a folder moved, and the system reports later changes in it wrongly";
const char* const kHardLinkReason = "a file was given another name (a hard link)";

// Each first-level name gets 3 × 3 deepest folders, e.g. "a/x/1" holding file "f" with content
// "ax1"; three names make 27 files. With `pipes`, only folders ending in "1" get a fifo, 3 of
// every 9.
void PlantTree(const fs::path& top, const std::vector<std::string>& firstLevel, bool pipes) {
    for (const std::string& a : firstLevel)
        for (const char* b : {"x", "y", "z"})
            for (const char* c : {"1", "2", "3"}) {
                const fs::path folder = top / a / b / c;
                fs::create_directories(folder);
                WriteFile(folder / "f", a + b + c);
#ifndef _WIN32
                if (pipes && *c == '1') {
                    // ASSERT_EQ returns from PlantTree on failure, leaving the rest of the tree
                    // unplanted.
                    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0) << folder;
                }
#else
                (void)pipes;
#endif
            }
}

std::error_code CountingFileSystem::listFolder(const platform::Folder& folder,
                                               std::vector<platform::Entry>& out) {
    // Counted before forwarding, so failed listings count too.
    ++lists;
    return FileSystem::listFolder(folder, out);
}

std::error_code CountingFileSystem::stat(const platform::Folder& folder, const std::string& name,
                                         platform::FileFacts& out) {
    ++stats;
    return FileSystem::stat(folder, name, out);
}

platform::CopyResult FailingNowAndThen::copyEntry(const platform::Folder& src,
                                                  const std::string& name,
                                                  const platform::FileFacts& listed,
                                                  const platform::Folder& dst,
                                                  const platform::CopyInto& into,
                                                  const platform::CopyProgress& progress) {
    // Draws 1 to every_, so each copy fails with chance 1 in every_; with every_ = 4 about a
    // quarter fail.
    if (std::uniform_int_distribution<unsigned>(1, every_)(rng_) == 1) {
        ++failures;
        platform::CopyResult r;
        // The base copy is never called on failure, so nothing on disk changes and the journal
        // hears nothing.
        r.error = std::make_error_code(std::errc::no_space_on_device);
        r.step = platform::CopyStep::WriteDestination;
        return r;
    }
    return FileSystem::copyEntry(src, name, listed, dst, into, progress);
}

JournalPair::JournalPair(ChangeJournal::WatcherFactory factory, ChangeJournal::Clock clock)
    : journal(std::chrono::hours(1), std::move(clock), std::move(factory)) {
    // Both trees exist before the first tick, so a first run over empty folders is valid.
    fs::create_directories(source);
    fs::create_directories(destination);
}

SyncReport JournalPair::tick(platform::FileSystem& fsys) {
    SyncReport r;
    FileSync::SyncChanges(source, destination, &journal, &r, {.fs = &fsys});
    return r;
}

SyncReport JournalPair::tick() {
    return tick(platform::HostFileSystem());
}

void JournalPair::expectSameAsFullWalk(const SyncReport& journaled, const std::string& when,
                                       platform::FileSystem& fsys) {
    SyncReport full;
    // A plain walk without the journal; filesCopied of zero proves the journaled run already
    // copied everything.
    FileSync::SyncFolder(source, destination, &full, {.fs = &fsys});
    EXPECT_EQ(full.filesCopied, 0u) << when;
    EXPECT_EQ(Items(full.notCopied), Items(journaled.notCopied)) << when;
    EXPECT_EQ(Items(full.skipped), Items(journaled.skipped)) << when;
}

void JournalPair::expectSameAsFullWalk(const SyncReport& journaled, const std::string& when) {
    expectSameAsFullWalk(journaled, when, platform::HostFileSystem());
}

SyncReport JournalPair::tickAndRetry(FailingNowAndThen& fsys, const std::string& when,
                                     std::string& reason) {
    const int before = fsys.failures;
    SyncReport r = tick(fsys);
    // Read right after the first run, because the retry below replaces lastFullWalkReason.
    reason = journal.lastFullWalkReason();
    if (fsys.failures == before)
        return r;
    EXPECT_FALSE(r.notCopied.empty()) << when;
    // Runs on the host file system, so no copy can fail this time; an empty reason then shows it
    // followed the record of failures instead of walking everything.
    r = tick();
    EXPECT_EQ(journal.lastFullWalkReason(), "") << when;
    return r;
}

Mutator::Options Mutator::Portable() {
    using enum Change;
    // NewFile and NewFolder are listed twice, so each is picked twice as often as the others;
    // names are drawn from 40.
    return {{NewFile, NewFile, Rewrite, Append, Truncate, Touch, Rename, Move, Remove, NewFolder,
             NewFolder, RemoveFolder, MoveFolder, FileToFolder, FolderToFile},
            40};
}

Mutator::Options Mutator::Linux() {
    Options options = Portable();
    options.mix.push_back(Change::Fifo);
    options.mix.push_back(Change::ExecBit);
    options.mix.push_back(Change::MappedWrite);
    options.rare = {Change::HardLink};
    // One step in 100 makes a hard link instead of a change from the mix.
    options.rareOneIn = 100;
    return options;
}

Mutator::Mutator(const std::string& source, const std::string& destination, unsigned seed,
                 Options options)
    : src_(source), dst_(destination), options_(options), rng_(seed),
      base_(fs::file_time_type::clock::now() - std::chrono::hours(1000)) {}

std::size_t Mutator::pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
}

void Mutator::step() {
    // Eight steps in ten change the source, the rest the destination.
    const bool onSource = pick(10) < 8;
    const fs::path top = onSource ? src_ : dst_;
    // `folders` starts with `top`, so it is never empty and picking from it is always valid;
    // `files` may be empty.
    std::vector<fs::path> files, folders{top};
    for (auto it = fs::recursive_directory_iterator(top); it != decltype(it)(); ++it) {
        // Markers are the tests' own, made to wait for notifications; fifos are left alone.
        if (it->is_symlink() || it->is_fifo() ||
            it->path().filename().string().rfind("marker", 0) == 0)
            continue;
        (it->is_directory() ? folders : files).push_back(it->path());
    }
    // `folder` may be `top` itself, which the folder changes below check for.
    const fs::path folder = folders[pick(folders.size())];
    const fs::path file = files.empty() ? fs::path() : files[pick(files.size())];
    // Names n0 to n(names-1); a name already present is overwritten or makes the change fail
    // quietly.
    const std::string name = "n" + std::to_string(pick(options_.names));
    std::error_code ec;
    // With rareOneIn zero the && stops before pick(0), whose n - 1 would wrap around.
    const bool rare = options_.rareOneIn && pick(options_.rareOneIn) == 0;
    switch (rare ? options_.rare[pick(options_.rare.size())]
                 : options_.mix[pick(options_.mix.size())]) {
    case Change::NewFile:
        // Up to 63 copies of one letter, dated 0 to 99 hours before base_, so older than any
        // Rewrite.
        WriteFile(folder / name, std::string(pick(64), char('a' + pick(26))));
        fs::last_write_time(folder / name, base_ - std::chrono::hours(pick(100)), ec);
        break;
    case Change::Rewrite: // rewritten, newer
        if (!file.empty()) {
            WriteFile(file, std::string(pick(64), 'w'));
            // Dated 1 to 100 hours after base_, so always newer than a new file.
            fs::last_write_time(file, base_ + std::chrono::hours(1 + pick(100)), ec);
        }
        break;
    case Change::Append: // appended, time kept: only the size tells
        if (!file.empty()) {
            // The old time is restored after appending, so only the size differs.
            const auto t = fs::last_write_time(file, ec);
            WriteFile(file, "+", true);
            fs::last_write_time(file, t, ec);
        }
        break;
    case Change::Truncate:
        if (!file.empty())
            fs::resize_file(file, pick(8), ec);
        break;
    case Change::Touch: // touched older or newer
        if (!file.empty())
            fs::last_write_time(
                file, base_ + std::chrono::hours(pick(200)) - std::chrono::hours(100), ec);
        break;
    case Change::Rename: // renamed within its folder
        if (!file.empty())
            fs::rename(file, file.parent_path() / name, ec);
        break;
    case Change::Move: // moved to another folder
        // `folder` may be the file's own folder, making this a rename.
        if (!file.empty())
            fs::rename(file, folder / name, ec);
        break;
    case Change::Remove:
        if (!file.empty())
            fs::remove(file, ec);
        break;
    case Change::NewFolder:
        fs::create_directory(folder / ("d" + name), ec);
        break;
    case Change::RemoveFolder: // a folder removed with all it holds
        if (folder != top)
            fs::remove_all(folder, ec);
        break;
    case Change::MoveFolder: // a folder moved elsewhere, unless into itself
        if (folder != top) {
            const fs::path to = folders[pick(folders.size())] / ("m" + name);
            // If every part of `folder` is a prefix of `to`, the target lies inside the folder
            // itself; e.g. "a/x" to "a/x/1/mn3" is skipped, "a/x" to "a/y/mn3" is moved.
            const auto [end, _] = std::mismatch(folder.begin(), folder.end(), to.begin(), to.end());
            if (end != folder.end()) {
                fs::rename(folder, to, ec);
                if (!ec)
                    foldersMoved_.push_back(to);
            }
        }
        break;
    case Change::FileToFolder: // a file replaced by a folder
        // The folder is made only if the file was actually removed.
        if (!file.empty() && fs::remove(file, ec))
            fs::create_directory(file, ec);
        break;
    case Change::FolderToFile: // and a folder by a file
        // remove_all returns uintmax_t(-1) on error; the file is written only when the folder went
        // away.
        if (folder != top && fs::remove_all(folder, ec) != std::uintmax_t(-1))
            WriteFile(folder, "was a folder");
        break;
    case Change::Fifo: // what a backup leaves out and reports
#ifndef _WIN32
        // Fifos are planted only in the source.
        if (onSource)
            ::mkfifo((folder / ("p" + name)).c_str(), 0644);
#endif
        break;
    case Change::ExecBit:
        if (!file.empty())
            fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add, ec);
        break;
    case Change::MappedWrite: // a byte changed in place: the size stays, the time is now
#ifndef _WIN32
        // An empty file cannot be mapped and written, so it is skipped.
        if (!file.empty() && fs::is_regular_file(file, ec) && fs::file_size(file, ec) > 0) {
            const int fd = ::open(file.c_str(), O_RDWR);
            // Mapped only when open succeeded; otherwise the write below is skipped.
            void* map = fd < 0 ? MAP_FAILED : ::mmap(nullptr, 1, PROT_WRITE, MAP_SHARED, fd, 0);
            // Written after the descriptor is closed, half of the time: the mapping alone
            // keeps the file open then.
            const bool closeFirst = pick(2) == 0;
            if (fd >= 0 && closeFirst)
                ::close(fd);
            if (map != MAP_FAILED) {
                *static_cast<char*>(map) = char('A' + pick(26));
                ::munmap(map, 1);
            }
            if (fd >= 0 && !closeFirst)
                ::close(fd);
        }
#endif
        break;
    case Change::HardLink:
        if (!file.empty() && fs::is_regular_file(file, ec)) {
            fs::create_hard_link(file, folder / ("l" + name), ec);
            // Counts only links made without error.
            linksMade_ += !ec;
        }
        break;
    }
}

} // namespace journaltest
