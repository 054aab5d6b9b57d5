#include "engine/FileSync.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace FileSync {

using namespace platform;

namespace {

// A file that keeps changing while it is copied (a log being written, say) is tried this
// many times in one run before it is reported.
constexpr int kCopyAttempts = 4;

// Windows also takes "/" as a separator.
std::string withSeparator(std::string path) {
    if (path.empty() || (path.back() != '/' && path.back() != kSeparator))
        path += kSeparator;
    return path;
}

bool isFileRow(EntryKind kind) {
    return kind == EntryKind::File || kind == EntryKind::Symlink;
}

bool isGone(const std::error_code& ec) {
    return ec == std::errc::no_such_file_or_directory;
}

// `path` as the user reads it in a sentence: without the separators that end it, but a
// root keeps its own.
std::string withoutSeparator(std::string path) {
    auto isSeparator = [](char c) { return c == '/' || c == kSeparator; };
    while (path.size() > 1 && isSeparator(path.back()) && !(path.size() == 3 && path[1] == ':'))
        path.pop_back();
    return path;
}

// The folder that holds `path`, by its text: empty for a root or a bare name.
std::string parentOf(std::string path) {
    auto isSeparator = [](char c) { return c == '/' || c == kSeparator; };
    while (path.size() > 1 && isSeparator(path.back()))
        path.pop_back();
    const auto cut = path.find_last_of(std::string("/") + kSeparator);
    if (cut == std::string::npos || cut + 1 == path.size())
        return {};
    // Keep the separator of a root ("/", "C:\").
    const bool root = cut == 0 || (cut == 2 && path[1] == ':');
    return path.substr(0, root ? cut + 1 : cut);
}

bool isQuotaExceeded(const std::error_code& ec) {
#ifdef EDQUOT
    return ec == std::error_code(EDQUOT, std::generic_category());
#else
    (void)ec;
    return false;
#endif
}

// The errors a volume gives for a name it cannot hold (a ":" on exFAT, a trailing dot on
// FAT, a name longer than it allows). Asked only where the folder is known to exist.
// exFAT says ENOENT, FAT EPERM, NTFS EINVAL.
bool isRefusedName(const std::error_code& ec) {
    return ec == std::errc::invalid_argument || ec == std::errc::no_such_file_or_directory ||
           ec == std::errc::operation_not_permitted || ec == std::errc::illegal_byte_sequence ||
           ec == std::errc::filename_too_long;
}

// Whether a destination that keeps `limits` stores `source` as `stored`: rounded to its
// step, or clamped to the range it can hold, the time is still the source's.
bool keptAsStored(std::int64_t source, std::int64_t stored, const TimeLimits& limits) {
    const std::int64_t expected = std::max(limits.earliest, std::min(source, limits.latest));
    return std::llabs(stored - expected) < limits.resolutionSeconds;
}

// Whether a difference could come from what the destination can store rather than from a
// change: worth asking the volume before calling it one.
bool mayBeStorageLimit(std::int64_t source, std::int64_t difference) {
    constexpr std::int64_t kThirtyTwoBits = std::int64_t(1) << 31;
    return std::llabs(difference) < 2 || source >= kThirtyTwoBits || source < -kThirtyTwoBits;
}

// What the destination folder keeps of times, asked once and only when a comparison
// needs it.
class LazyTimeLimits {
  public:
    LazyTimeLimits(FileSystem& fs, const Folder& folder) : fs_(fs), folder_(folder) {}
    const TimeLimits& get() {
        if (!limits_)
            limits_ = fs_.timeLimits(folder_);
        return *limits_;
    }

  private:
    FileSystem& fs_;
    const Folder& folder_;
    std::optional<TimeLimits> limits_;
};

// One folder level compared, with the source facts the copies of its rows need.
struct Comparison {
    FileStatusTable table;
    std::vector<FileFacts> sourceFacts;       // by row
    std::vector<std::error_code> sourceError; // by row: why the source could not be read
};

Comparison compareLevel(FileSystem& fs, const Folder& src, const std::vector<Entry>& srcEntries,
                        const Folder& dst, const std::vector<Entry>& dstEntries,
                        LazyTimeLimits& limits) {
    std::size_t sourceFiles = 0, destinationFiles = 0;
    for (const Entry& e : srcEntries)
        sourceFiles += isFileRow(e.kind);
    for (const Entry& e : dstEntries)
        destinationFiles += e.kind != EntryKind::Folder;
    const std::size_t room = sourceFiles + destinationFiles;

    // The destination is listed once and looked up in memory; only a name it does not list
    // exactly is asked of the file system itself, which may match it another way (a
    // case-insensitive volume, say). Either way the host decides what is the same file.
    std::unordered_map<std::string_view, std::size_t> byName;
    byName.reserve(dstEntries.size());
    for (std::size_t i = 0; i < dstEntries.size(); ++i)
        byName.emplace(dstEntries[i].name, i);
    std::vector<bool> matched(dstEntries.size(), false);
    std::optional<std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t>> byIdentity;
    std::unordered_set<std::string_view> sourceNames;
    sourceNames.reserve(sourceFiles);

    StatusTableBuilder builder(room);
    Comparison result;
    result.sourceFacts.resize(room + 1);
    result.sourceError.resize(room + 1);
    std::int64_t lastDifference = 0;

    for (const Entry& e : srcEntries) {
        if (!isFileRow(e.kind))
            continue;
        sourceNames.insert(e.name);

        FileFacts source;
        std::error_code sourceError = fs.stat(src, e.name, source);

        FileFacts copy;
        bool copyOpened = false;
        if (auto it = byName.find(e.name); it != byName.end()) {
            matched[it->second] = true;
            copyOpened =
                dstEntries[it->second].kind != EntryKind::Folder && !fs.stat(dst, e.name, copy);
        } else if (!fs.stat(dst, e.name, copy) && copy.kind != EntryKind::Folder) {
            copyOpened = true;
            // The host matched a name the listing spells otherwise: find that entry by
            // identity, so it does not also count as a destination-only file.
            if (!byIdentity) {
                byIdentity.emplace();
                for (std::size_t i = 0; i < dstEntries.size(); ++i) {
                    FileFacts other;
                    if (dstEntries[i].kind != EntryKind::Folder &&
                        !fs.stat(dst, dstEntries[i].name, other))
                        byIdentity->emplace(std::pair(other.device, other.inode), i);
                }
            }
            if (auto it = byIdentity->find(std::pair(copy.device, copy.inode));
                it != byIdentity->end())
                matched[it->second] = true;
        }

        std::int32_t code = Status::CopyMissing;
        if (copyOpened) {
            // With either time unreadable there is no difference of this file's own; the
            // last one taken stands in, as the size and attribute bits flag the failure.
            if (!sourceError) {
                lastDifference = copy.modifiedSeconds - source.modifiedSeconds;
                if (lastDifference != 0 &&
                    mayBeStorageLimit(source.modifiedSeconds, lastDifference) &&
                    keptAsStored(source.modifiedSeconds, copy.modifiedSeconds, limits.get()))
                    lastDifference = 0;
            }
            code = lastDifference < 0   ? Status::SourceNewer
                   : lastDifference > 0 ? Status::CopyNewer
                                        : Status::Equal;
            if (sourceError || copy.attributes != source.attributes)
                code |= Status::AttributesDiffer;
            if (sourceError || copy.size != source.size)
                code |= Status::SizeDiffers;
        }
        std::size_t row = builder.add(e.name, code);
        if (row <= room) {
            result.sourceFacts[row] = source;
            result.sourceError[row] = sourceError;
        }
    }

    for (std::size_t i = 0; i < dstEntries.size(); ++i) {
        const Entry& e = dstEntries[i];
        if (e.kind != EntryKind::Folder && !matched[i] && !sourceNames.contains(e.name))
            builder.add(e.name, Status::DestinationOnly);
    }

    const std::size_t rows = builder.count();
    result.table = std::move(builder).finish();
    result.sourceFacts.resize(rows + 1);
    result.sourceError.resize(rows + 1);
    return result;
}

// One backup run: where it reports, what it must never write into, and which file systems
// it has written to and must flush before it ends.
class Run {
  public:
    Run(FileSystem& fs, SyncReport* report, platform::RunChannel& channel,
        const RunOptions& options, WalkJournal* journal = nullptr)
        : fs_(fs), report_(report), channel_(channel), options_(options), journal_(journal) {}

    // The whole backup of `source` into `destination`.
    void backup(const std::string& source, const std::string& destination);
    // A run cut short by an exception may leave the record half rewritten: the next run
    // walks everything.
    void abandonRecord() {
        if (followsRecord_)
            journal_->end(false);
        followsRecord_ = false;
    }
    // The files directly in the two folders; false when they could not be compared.
    bool syncFiles(const std::string& source, const std::string& destination);

  private:
    // Where a destination folder stands: the walk needs its file system for the flush.
    struct Place {
        const Folder& folder;
        const std::string& path;
        std::uint64_t device;
    };

    // One source folder against its destination folder, then its subfolders, depth first.
    // `fresh`: the destination folder was just made by this run, so there is nothing in
    // it to compare against.
    // With a record, a folder in which nothing changed since the last run is not listed:
    // the walk only passes through it to the folders below that changed.
    void walk(const Folder& src, const std::string& srcPath, const Place& dst, bool fresh,
              FolderRecord* record);
    // Enters the source subfolder `name` and its destination folder and walks them; false
    // (reported) when either cannot be had or must not be entered.
    bool descend(const Folder& src, const std::string& srcPath, const Place& dst, bool fresh,
                 const std::string& name, FolderRecord* record);
    // A folder in which nothing changed: what the last walk reported of it stands, and
    // only the subfolders that changed are visited.
    void passThrough(FolderRecord& record, const Folder& src, const std::string& srcPath,
                     const Place& dst);
    // Reports again what the last walk reported in a subtree where nothing changed.
    void repeatReports(const FolderRecord& record);
    void forgetTree(FolderRecord& record);
    // After a folder was walked or passed through: what the next run must do there.
    static void settle(FolderRecord& record);
    // Opens the destination folder for a source subfolder, making it when it is missing;
    // false (reported) when it cannot be had or must not be written.
    bool enterDestination(const Place& parent, bool parentFresh, const std::string& name,
                          const std::string& srcPath, std::uint32_t attributes, Folder& out,
                          std::uint64_t& device, bool& fresh);
    void syncLevel(const Folder& src, const std::vector<Entry>& srcEntries,
                   const std::string& srcPath, const Place& dst,
                   const std::vector<Entry>& dstEntries);
    void copyFile(const Folder& src, const std::string& name, const FileFacts& listed,
                  const Place& dst, CopyTarget target, const std::string& srcPath);
    // Lists a destination folder without the temporary files of copies; with `tidy`, the
    // leftovers of dead runs are removed, but never a name the source also holds.
    std::error_code listDestination(const Folder& folder, std::vector<Entry>& entries, bool tidy,
                                    const std::vector<Entry>& sourceEntries);
    // Leaves out, and reports, every source entry whose name another one already owns on
    // a destination that folds letter case.
    void resolveFoldedNames(const Folder& src, std::vector<Entry>& srcEntries,
                            const std::string& srcPath, const Folder& dst,
                            const std::vector<Entry>& dstEntries);
    void flushIfWritten(const Folder& folder, const std::string& path, std::uint64_t device);
    // Whether `folder` is one of the folders above `path`.
    bool holds(const std::string& path, const FileFacts& folder);
    // The volume of the nearest folder above `path` that is there; empty when none is.
    std::string volumeAbove(const std::string& path);
    void notConnected(const std::string& destination) {
        fail(destination, make_error_code(SyncErrc::DiskNotConnected));
        problem(RunProblem::DestinationNotConnected);
        if (report_)
            report_->problemFolder = withoutSeparator(destination);
    }

    bool isSourceRoot(const FileFacts& f) const {
        return f.device == sourceDevice_ && f.inode == sourceInode_;
    }
    bool isDestinationRoot(const FileFacts& f) const {
        return hasDestination_ && f.device == destinationDevice_ && f.inode == destinationInode_;
    }
    void fail(const std::string& path, std::string reason) {
        if (current_)
            current_->notCopied.push_back({path, reason});
        if (report_)
            report_->notCopied.push_back({path, std::move(reason)});
    }
    void fail(const std::string& path, std::error_code ec) { fail(path, ec.message()); }
    void problem(RunProblem p) {
        if (report_ && report_->problem == RunProblem::None)
            report_->problem = p;
    }
    // A write into the destination failed: a read-only or full volume fails the whole run.
    void destinationError(const std::error_code& ec) {
        if (ec == std::errc::read_only_file_system)
            problem(RunProblem::DestinationReadOnly);
        else if (ec == std::errc::no_space_on_device || isQuotaExceeded(ec))
            problem(RunProblem::DestinationFull);
    }
    void unreadable(const std::string& path, std::error_code ec) {
        fail(path, SyncCategory().message(int(SyncErrc::FactsUnreadable)) + ": " + ec.message());
    }
    void skip(const std::string& path, std::string reason) {
        if (current_)
            current_->skipped.push_back({path, reason});
        if (report_)
            report_->skipped.push_back({path, std::move(reason)});
    }
    void written(std::uint64_t device) { written_.insert(device); }
    // Between two steps: the caller hears how far the run has got, its events run, and it
    // may ask the run to end. True when the run is to end.
    bool pause() {
        channel_.Progress(progress_);
        channel_.DoEvents();
        if (!stopped_ && channel_.StopRequested()) {
            stopped_ = true;
            if (report_)
                report_->stopped = true;
        }
        return stopped_;
    }

    // A copy made, or in a dry run one that would be.
    void copied(const std::string& path, std::uint64_t bytes) {
        progress_.filesCopied += 1;
        progress_.bytesCopied += bytes;
        if (report_) {
            report_->filesCopied += 1;
            report_->bytesCopied += bytes;
        }
        if (options_.copied)
            options_.copied(path, bytes);
    }

    FileSystem& fs_;
    SyncReport* report_;
    platform::RunChannel& channel_;
    const RunOptions& options_;
    platform::RunProgress progress_;
    bool stopped_ = false;
    bool atRoot_ = true; // until the source folder itself has been listed
    std::uint64_t sourceDevice_ = 0, sourceInode_ = 0;
    bool hasDestination_ = false;
    std::uint64_t destinationDevice_ = 0, destinationInode_ = 0;
    std::set<std::uint64_t> written_; // file systems this run wrote to, not yet flushed
    WalkJournal* journal_;
    bool followsRecord_ = false; // the journal gave this run its record
    // The folder whose reports are being recorded; none outside a journaled walk.
    FolderRecord* current_ = nullptr;
};

std::error_code Run::listDestination(const Folder& folder, std::vector<Entry>& entries, bool tidy,
                                     const std::vector<Entry>& sourceEntries) {
    std::error_code ec = fs_.listFolder(folder, entries);
    std::unordered_set<std::string_view> sourceNames;
    std::erase_if(entries, [&](const Entry& e) {
        if (!IsTemporaryName(e.name))
            return false;
        if (tidy && !options_.dryRun) {
            // A source file of that name makes it a copy of the user's, whatever it looks
            // like: only what the program provably made and left is removed.
            if (sourceNames.empty())
                for (const Entry& s : sourceEntries)
                    sourceNames.insert(s.name);
            if (!sourceNames.contains(e.name) && fs_.isAbandonedTemporary(folder, e.name))
                fs_.removeFile(folder, e.name);
        }
        return true;
    });
    return ec;
}

void Run::resolveFoldedNames(const Folder& src, std::vector<Entry>& srcEntries,
                             const std::string& srcPath, const Folder& dst,
                             const std::vector<Entry>& dstEntries) {
    // Most folders hold no two names that fold together; finding that out must stay cheap.
    std::vector<std::string> folded(srcEntries.size());
    std::unordered_set<std::string_view> seen;
    seen.reserve(srcEntries.size());
    bool clash = false;
    for (std::size_t i = 0; i < srcEntries.size(); ++i) {
        folded[i] = FoldName(srcEntries[i].name);
        clash |= !seen.insert(folded[i]).second;
    }
    // Only names that fold together ask the volume how it compares them. A destination a
    // dry run has not made cannot be asked; nothing is there to clash with either.
    if (!clash || !dst.isOpen() || !fs_.foldsNames(dst))
        return;
    std::map<std::string_view, std::vector<std::size_t>> byFolded;
    for (std::size_t i = 0; i < srcEntries.size(); ++i)
        byFolded[folded[i]].push_back(i);
    std::map<std::string, const Entry*> held; // by folded name
    for (const Entry& e : dstEntries)
        held.emplace(FoldName(e.name), &e);
    // Some volumes list every name in small letters (NTFS mounted to ignore case): there a
    // spelling tells nothing about which entry made the copy.
    const bool keepsLetterCase =
        std::any_of(dstEntries.begin(), dstEntries.end(), [](const Entry& e) {
            return std::any_of(e.name.begin(), e.name.end(),
                               [](char c) { return c >= 'A' && c <= 'Z'; });
        });
    std::vector<bool> left(srcEntries.size(), false);
    for (auto& [name, group] : byFolded) {
        if (group.size() < 2)
            continue;
        std::sort(group.begin(), group.end(), [&](std::size_t a, std::size_t b) {
            return srcEntries[a].name < srcEntries[b].name;
        });
        // The same owner on every run, so no copy ever replaces another from run to run:
        // the entry whose copy the destination holds (found by its size and time, as some
        // volumes list every name in their own letter case), else the one whose spelling
        // it holds, else the first in byte order.
        auto owner = group.begin();
        if (auto it = held.find(std::string(name)); it != held.end()) {
            const Entry& copy = *it->second;
            FileFacts copyFacts, sourceFacts;
            auto holdsCopyOf = [&](std::size_t i) {
                return isFileRow(srcEntries[i].kind) && copy.kind != EntryKind::Folder &&
                       !fs_.stat(dst, copy.name, copyFacts) &&
                       !fs_.stat(src, srcEntries[i].name, sourceFacts) &&
                       copyFacts.size == sourceFacts.size &&
                       std::llabs(copyFacts.modifiedSeconds - sourceFacts.modifiedSeconds) < 2;
            };
            auto bySpelling = [&](std::size_t i) { return srcEntries[i].name == copy.name; };
            if (auto found = std::find_if(group.begin(), group.end(), holdsCopyOf);
                found != group.end())
                owner = found;
            else if (keepsLetterCase &&
                     (found = std::find_if(group.begin(), group.end(), bySpelling)) != group.end())
                owner = found;
        }
        for (std::size_t i : group) {
            if (i == *owner)
                continue;
            left[i] = true;
            const Entry& e = srcEntries[i];
            fail(srcPath + e.name + (e.kind == EntryKind::Folder ? std::string(1, kSeparator) : ""),
                 "another item of the source has this name on the destination: " +
                     srcEntries[*owner].name);
        }
    }
    std::size_t i = 0;
    std::erase_if(srcEntries, [&](const Entry&) { return left[i++]; });
}

void Run::copyFile(const Folder& src, const std::string& name, const FileFacts& listed,
                   const Place& dst, CopyTarget target, const std::string& srcPath) {
    if (options_.dryRun) {
        copied(srcPath + name, listed.size);
        return;
    }
    std::uint64_t before = 0;
    const std::uint64_t bytesBefore = progress_.bytesCopied;
    auto progress = [&](std::uint64_t done) {
        if (report_)
            report_->bytesCopied += done - before;
        before = done;
        progress_.bytesCopied = bytesBefore + done;
        progress_.fileDone = done;
        progress_.fileSize = listed.size;
        // A stop asked for here takes effect after this file: a copy is never cut short.
        pause();
    };
    CopyResult result;
    int attempts = 0;
    do {
        before = 0;
        result = fs_.copyEntry(src, name, listed, dst.folder, target, progress);
        if (report_)
            report_->bytesCopied -= before;
    } while (result.error == CopyErrc::SourceChanged && ++attempts < kCopyAttempts);
    progress_.bytesCopied = bytesBefore;
    progress_.fileDone = progress_.fileSize = 0;

    if (!result.error) {
        written(dst.device);
        copied(srcPath + name, result.source.size);
        if (result.storedModifiedSeconds != result.source.modifiedSeconds &&
            !keptAsStored(result.source.modifiedSeconds, result.storedModifiedSeconds,
                          fs_.timeLimits(dst.folder)))
            fail(srcPath + name, "copied, but the destination did not keep its modification "
                                 "time, so the next run copies it again");
        return;
    }
    const std::error_code& ec = result.error;
    // A file deleted since the listing has nothing left to back up.
    FileFacts now;
    if (isGone(ec) && isGone(fs_.stat(src, name, now)))
        return;
    if (ec == CopyErrc::SourceChanged) {
        fail(srcPath + name, "the source file kept changing while it was being copied (" +
                                 std::to_string(kCopyAttempts) +
                                 " attempts); the next run tries again");
    } else if (ec == CopyErrc::LinksUnsupported) {
        fail(srcPath + name, ec);
    } else if (result.step == CopyStep::NameDestination && isRefusedName(ec)) {
        fail(srcPath + name,
             SyncCategory().message(int(SyncErrc::NameRefused)) + " (" + ec.message() + ")");
    } else if (result.step != CopyStep::ReadSource) {
        destinationError(ec);
        fail(srcPath + name,
             "cannot write the destination " + dst.path + name + ": " + ec.message());
    } else {
        fail(srcPath + name, ec);
    }
}

void Run::syncLevel(const Folder& src, const std::vector<Entry>& srcEntries,
                    const std::string& srcPath, const Place& dst,
                    const std::vector<Entry>& dstEntries) {
    LazyTimeLimits limits(fs_, dst.folder);
    Comparison c = compareLevel(fs_, src, srcEntries, dst.folder, dstEntries, limits);
    for (std::size_t row = 1; row < c.table.size(); ++row) {
        const StatusRow& r = c.table[row];
        const std::error_code& sourceError = c.sourceError[row];
        // A file whose facts cannot be read cannot be judged: it is reported whatever its
        // row says, since the row's time is borrowed from another file.
        if (sourceError && r.code != Status::DestinationOnly) {
            if (!isGone(sourceError))
                unreadable(srcPath + r.name, sourceError);
        } else if (DecideCopyAction(r.code) == CopyAction::ToDestination) {
            copyFile(src, r.name, c.sourceFacts[row], dst,
                     r.code == Status::CopyMissing ? CopyTarget::New : CopyTarget::Existing,
                     srcPath);
        }
        progress_.filesChecked += r.code != Status::DestinationOnly;
        if (pause())
            return;
    }
}

bool Run::enterDestination(const Place& parent, bool parentFresh, const std::string& name,
                           const std::string& srcPath, std::uint32_t attributes, Folder& out,
                           std::uint64_t& device, bool& fresh) {
    const std::string path = parent.path + name + kSeparator;
    fresh = false;
    // In a folder this run has just made, nothing is there yet to open.
    std::error_code openError = parentFresh
                                    ? std::make_error_code(std::errc::no_such_file_or_directory)
                                    : fs_.openSubfolder(parent.folder, name, out);
    if (openError && options_.dryRun) {
        // A folder a real run would make counts as made, and empty.
        if (!isGone(openError)) {
            fail(path, openError == std::errc::not_a_directory ||
                               openError == std::errc::too_many_symbolic_link_levels
                           ? SyncCategory().message(int(SyncErrc::NotAFolder))
                           : openError.message());
            return false;
        }
        fresh = true;
        device = parent.device;
        return true;
    }
    if (openError) {
        std::error_code made = fs_.makeSubfolder(parent.folder, name, attributes);
        // Another run may have made it since: that is the folder wanted, not a failure.
        fresh = !made;
        if (!made || made == std::errc::file_exists)
            made = fs_.openSubfolder(parent.folder, name, out);
        if (made) {
            if (made == std::errc::file_exists || made == std::errc::not_a_directory ||
                made == std::errc::too_many_symbolic_link_levels)
                fail(path, openError == std::errc::permission_denied
                               ? openError.message()
                               : SyncCategory().message(int(SyncErrc::NotAFolder)));
            else if (isRefusedName(made))
                fail(srcPath, SyncCategory().message(int(SyncErrc::NameRefused)) + " (" +
                                  made.message() + ")");
            else
                fail(path, "cannot make the destination folder: " + made.message());
            destinationError(made);
            return false;
        }
    }
    if (fresh) {
        written(parent.device);
        device = parent.device;
        return true;
    }
    FileFacts facts;
    if (auto ec = fs_.folderFacts(out, facts)) {
        fail(path, ec);
        return false;
    }
    // A destination that holds the source (the source's parent, say) can lead the walk back
    // into the source itself: writing there would overwrite the originals.
    if (isSourceRoot(facts)) {
        skip(path, SyncCategory().message(int(SyncErrc::WouldWriteSource)));
        problem(RunProblem::SourceInsideDestination);
        return false;
    }
    device = facts.device;
    return true;
}

void Run::walk(const Folder& src, const std::string& srcPath, const Place& dst, bool fresh,
               FolderRecord* record) {
    if (record && !record->changed && !record->whole && !record->unwatched) {
        passThrough(*record, src, srcPath, dst);
        return;
    }
    if (record) {
        // Watched before the listing: a change made after it is heard of at the next run.
        record->unwatched = !journal_->watch(*record, src, dst.folder);
        record->notCopied.clear();
        record->skipped.clear();
        current_ = record;
    }
    std::vector<Entry> srcEntries, dstEntries;
    if (auto ec = fs_.listFolder(src, srcEntries)) {
        fail(srcPath, ec);
        if (!atRoot_)
            return;
        problem(RunProblem::SourceUnreadable);
        return;
    }
    atRoot_ = false;
    std::erase_if(srcEntries, [&](const Entry& e) {
        if (e.kind == EntryKind::Special)
            skip(srcPath + e.name, "not a regular file, folder or link");
        else if (e.kind == EntryKind::Unknown)
            fail(srcPath + e.name, SyncErrc::FactsUnreadable);
        return e.kind == EntryKind::Special || e.kind == EntryKind::Unknown;
    });

    std::error_code dstError;
    if (!fresh && (dstError = listDestination(dst.folder, dstEntries, true, srcEntries)))
        fail(dst.path, dstError);
    resolveFoldedNames(src, srcEntries, srcPath, dst.folder, dstEntries);

    if (fresh) {
        // Nothing there to compare: no listing and no stat on the destination side.
        for (const Entry& e : srcEntries) {
            if (!isFileRow(e.kind))
                continue;
            FileFacts facts;
            if (auto ec = fs_.stat(src, e.name, facts)) {
                if (!isGone(ec))
                    unreadable(srcPath + e.name, ec);
            } else if (isFileRow(facts.kind)) {
                copyFile(src, e.name, facts, dst, CopyTarget::New, srcPath);
            }
            progress_.filesChecked += 1;
            if (pause())
                return;
        }
    } else if (!dstError) {
        syncLevel(src, srcEntries, srcPath, dst, dstEntries);
    }
    if (stopped_)
        return;

    // The subfolders the last walk entered; those entered now are kept, the rest are gone.
    std::unordered_map<std::string_view, std::unique_ptr<FolderRecord>*> known;
    std::vector<std::unique_ptr<FolderRecord>> entered;
    if (record && !record->whole)
        for (auto& child : record->children)
            known.emplace(child->name, &child);
    for (const Entry& e : srcEntries) {
        if (e.kind != EntryKind::Folder)
            continue;
        std::unique_ptr<FolderRecord> child;
        if (record) {
            if (auto it = known.find(e.name); it != known.end() && *it->second) {
                child = std::move(*it->second);
            } else {
                child = std::make_unique<FolderRecord>();
                child->name = e.name;
            }
            child->parent = record;
        }
        if (descend(src, srcPath, dst, fresh, e.name, child.get()))
            entered.push_back(std::move(child));
        else if (child)
            forgetTree(*child);
        // Asked to stop: the folders not entered are forgotten below, and the record is
        // given up when the run ends, so the next run walks everything.
        if (pause())
            break;
    }
    if (record) {
        for (auto& child : record->children)
            if (child)
                forgetTree(*child);
        record->children = std::move(entered);
        settle(*record);
    }
}

bool Run::descend(const Folder& src, const std::string& srcPath, const Place& dst, bool fresh,
                  const std::string& name, FolderRecord* record) {
    FolderRecord* const here = current_;
    const std::string subSrcPath = srcPath + name + kSeparator;
    Folder subSrc, subDst;
    FileFacts facts;
    std::error_code ec = fs_.openSubfolder(src, name, subSrc);
    if (!ec)
        ec = fs_.folderFacts(subSrc, facts);
    std::uint64_t device = 0;
    bool subFresh = false;
    if (ec) {
        fail(subSrcPath, ec);
        return false;
    }
    if (isDestinationRoot(facts)) {
        skip(subSrcPath, SyncCategory().message(int(SyncErrc::InsideSource)));
        problem(RunProblem::DestinationInsideSource);
        return false;
    }
    if (!enterDestination(dst, fresh, name, subSrcPath, facts.attributes, subDst, device, subFresh))
        return false;
    // A destination folder made now holds nothing the record knows of.
    if (record && subFresh)
        record->markWhole();
    const std::string subDstPath = dst.path + name + kSeparator;
    walk(subSrc, subSrcPath, {subDst, subDstPath, device}, subFresh, record);
    current_ = here;
    // A folder on another file system (a mount point) is flushed as the walk leaves it,
    // while it is still open.
    if (device != dst.device)
        flushIfWritten(subDst, subDstPath, device);
    return true;
}

void Run::passThrough(FolderRecord& record, const Folder& src, const std::string& srcPath,
                      const Place& dst) {
    if (report_) {
        report_->notCopied.insert(report_->notCopied.end(), record.notCopied.begin(),
                                  record.notCopied.end());
        report_->skipped.insert(report_->skipped.end(), record.skipped.begin(),
                                record.skipped.end());
    }
    current_ = &record;
    std::vector<std::unique_ptr<FolderRecord>> kept;
    kept.reserve(record.children.size());
    for (auto& child : record.children) {
        if (stopped_ || !child->mustVisit()) {
            repeatReports(*child);
            kept.push_back(std::move(child));
            continue;
        }
        // Reached without listing this folder: the subfolder is opened by its name.
        if (descend(src, srcPath, dst, false, child->name, child.get()))
            kept.push_back(std::move(child));
        else
            forgetTree(*child);
        pause();
    }
    record.children = std::move(kept);
    settle(record);
}

void Run::repeatReports(const FolderRecord& record) {
    if (report_) {
        report_->notCopied.insert(report_->notCopied.end(), record.notCopied.begin(),
                                  record.notCopied.end());
        report_->skipped.insert(report_->skipped.end(), record.skipped.begin(),
                                record.skipped.end());
    }
    for (const auto& child : record.children)
        repeatReports(*child);
}

void Run::forgetTree(FolderRecord& record) {
    for (auto& child : record.children)
        if (child)
            forgetTree(*child);
    journal_->forget(record);
}

void Run::settle(FolderRecord& record) {
    // A folder with items not copied is compared again: what failed may work next time
    // without anything in the folder changing (a disk with room again, say).
    record.changed = record.unwatched || !record.notCopied.empty();
    record.whole = false;
    record.below = std::any_of(record.children.begin(), record.children.end(),
                               [](const auto& child) { return child->mustVisit(); });
}

bool Run::holds(const std::string& path, const FileFacts& folder) {
    std::string above = parentOf(path);
    for (int level = 0; !above.empty() && level < 256; ++level) {
        Folder opened;
        FileFacts facts;
        if (!fs_.openFolder(above, opened) && !fs_.folderFacts(opened, facts) &&
            facts.device == folder.device && facts.inode == folder.inode)
            return true;
        std::string next = parentOf(above);
        if (next == above)
            break;
        above = std::move(next);
    }
    return false;
}

std::string Run::volumeAbove(const std::string& path) {
    std::string above = parentOf(path);
    for (int level = 0; !above.empty() && level < 256; ++level) {
        if (Folder opened; !fs_.openFolder(above, opened))
            return fs_.volumeOf(opened);
        std::string next = parentOf(above);
        if (next == above)
            break;
        above = std::move(next);
    }
    return {};
}

void Run::flushIfWritten(const Folder& folder, const std::string& path, std::uint64_t device) {
    if (!written_.erase(device))
        return;
    if (auto ec = fs_.flush(folder)) {
        fail(path, "the copies could not be written to the disk: " + ec.message());
        destinationError(ec);
    }
}

bool Run::syncFiles(const std::string& source, const std::string& destination) {
    Folder src, dst;
    std::vector<Entry> srcEntries, dstEntries;
    FileFacts dstFacts;
    if (auto ec = fs_.openFolder(source, src); ec || (ec = fs_.listFolder(src, srcEntries))) {
        fail(source, ec);
        return false;
    }
    std::erase_if(srcEntries, [](const Entry& e) { return e.kind == EntryKind::Unknown; });
    if (auto ec = fs_.openFolder(destination, dst);
        ec || (ec = listDestination(dst, dstEntries, true, srcEntries)) ||
        (ec = fs_.folderFacts(dst, dstFacts))) {
        fail(destination, ec);
        return false;
    }
    const std::string dstPath = withSeparator(destination);
    const Place place{dst, dstPath, dstFacts.device};
    syncLevel(src, srcEntries, withSeparator(source), place, dstEntries);
    flushIfWritten(dst, dstPath, dstFacts.device);
    return true;
}

void Run::backup(const std::string& source, const std::string& destination) {
    Folder src, dst;
    FileFacts sourceFacts;
    if (auto ec = fs_.openFolder(source, src); ec || (ec = fs_.folderFacts(src, sourceFacts))) {
        fail(source, ec);
        problem(isGone(ec) ? RunProblem::SourceMissing : RunProblem::SourceUnreadable);
        return;
    }
    sourceDevice_ = sourceFacts.device;
    sourceInode_ = sourceFacts.inode;

    bool fresh = false;
    if (auto ec = fs_.openFolder(destination, dst)) {
        // A missing destination is made by copying the source there whole. Only the last
        // component is made: a missing parent more likely means a disk that is not
        // plugged in than a folder to create on the disk that is.
        if (!isGone(ec)) {
            fail(destination,
                 ec == std::errc::not_a_directory ? make_error_code(SyncErrc::NotAFolder) : ec);
            problem(RunProblem::DestinationUnusable);
            return;
        }
        // Its disk's mount point may be all that is left: the folder would be made on the
        // disk that holds the mount point, and hidden there once the backup disk is back.
        if (!options_.expectedVolume.empty() &&
            volumeAbove(destination) != options_.expectedVolume) {
            notConnected(destination);
            return;
        }
        if (options_.dryRun) {
            // Nothing is there, so everything would be copied; nothing is made.
            walk(src, withSeparator(source), {dst, withSeparator(destination), sourceFacts.device},
                 true, nullptr);
            return;
        }
        std::error_code made = fs_.makeFolder(destination, sourceFacts.attributes);
        fresh = !made;
        // Another run may have made it in between; it is then compared as usual.
        if (made && made != std::errc::file_exists) {
            fail(destination, made);
            destinationError(made);
            problem(isGone(made) ? RunProblem::DestinationMissing
                                 : RunProblem::DestinationUnusable);
            return;
        }
        if ((ec = fs_.openFolder(destination, dst))) {
            fail(destination, ec);
            problem(RunProblem::DestinationUnusable);
            return;
        }
    }
    FileFacts dstFacts;
    if (auto ec = fs_.folderFacts(dst, dstFacts)) {
        fail(destination, ec);
        problem(RunProblem::DestinationUnusable);
        return;
    }
    const std::string dstPath = withSeparator(destination);
    if (isSourceRoot(dstFacts)) {
        skip(dstPath, SyncCategory().message(int(SyncErrc::WouldWriteSource)));
        problem(RunProblem::SameFolder);
        return;
    }
    const std::string volume = fs_.volumeOf(dst);
    if (!options_.expectedVolume.empty() && !volume.empty() && volume != options_.expectedVolume) {
        notConnected(destination);
        return;
    }
    // A destination that holds the source is the user's own folder, not a backup place:
    // every file a run replaced there would be a live file of the user's.
    if (holds(source, dstFacts)) {
        fail(destination, make_error_code(SyncErrc::HoldsSource));
        problem(RunProblem::SourceInsideDestination);
        if (report_)
            report_->problemFolder = withoutSeparator(destination);
        return;
    }
    if (report_)
        report_->destinationVolume = volume;
    hasDestination_ = true;
    destinationDevice_ = dstFacts.device;
    destinationInode_ = dstFacts.inode;
    // A destination inside the source is left out of the walk; the user hears of it.
    if (holds(destination, sourceFacts))
        problem(RunProblem::DestinationInsideSource);
    if (fresh)
        written(dstFacts.device);

    FolderRecord* root =
        journal_ ? journal_->begin(source, destination, src, sourceFacts, dst, dstFacts) : nullptr;
    if (!root)
        journal_ = nullptr;
    followsRecord_ = root != nullptr;
    walk(src, withSeparator(source), {dst, dstPath, dstFacts.device}, fresh, root);
    current_ = nullptr;
    if (stopped_) {
        // A walk cut short leaves folders it never looked at: the next run walks everything.
        abandonRecord();
    } else if (followsRecord_) {
        followsRecord_ = false;
        journal_->end(true);
    }
    // When the run reports, its copies are on the disk: a power cut after it cannot leave
    // empty files under the names it wrote.
    flushIfWritten(dst, dstPath, dstFacts.device);
}

} // namespace

std::size_t StatusTableBuilder::add(std::string_view name, std::int32_t code) {
    ++counter_;
    if (counter_ < rows_.size())
        rows_[counter_] = {std::string(name), code};
    return counter_;
}

FileStatusTable StatusTableBuilder::finish() && {
    if (counter_ == 0)
        return {};
    rows_.resize(counter_ + 1);
    return std::move(rows_);
}

CopyAction DecideCopyAction(std::int32_t code) {
    if (code == Status::Equal)
        return CopyAction::None;
    if (code == Status::CopyMissing)
        return CopyAction::ToDestination;
    if (code == Status::DestinationOnly)
        return CopyAction::Keep;
    if (code == Status::AttributesDiffer)
        return CopyAction::None;
    if ((code & 3) == Status::CopyNewer)
        return CopyAction::Keep;
    return CopyAction::ToDestination;
}

std::optional<FileStatusTable> CompareFolders(std::string source, std::string destination,
                                              FileSystem& fs) {
    Folder src, dst;
    std::vector<Entry> srcEntries, dstEntries;
    if (fs.openFolder(source, src) || fs.openFolder(destination, dst) ||
        fs.listFolder(src, srcEntries) || fs.listFolder(dst, dstEntries))
        return std::nullopt;
    std::erase_if(dstEntries, [](const Entry& e) { return IsTemporaryName(e.name); });
    LazyTimeLimits limits(fs, dst);
    return compareLevel(fs, src, srcEntries, dst, dstEntries, limits).table;
}

bool SyncFiles(std::string source, std::string destination, SyncReport* report, FileSystem& fs) {
    return SyncFiles(std::move(source), std::move(destination), report, platform::QuietChannel(),
                     fs);
}

void SyncFolder(std::string source, std::string destination, SyncReport* report, FileSystem& fs) {
    SyncFolder(std::move(source), std::move(destination), report, RunOptions{},
               platform::QuietChannel(), fs);
}

bool SyncFiles(std::string source, std::string destination, SyncReport* report,
               platform::RunChannel& channel, FileSystem& fs) {
    const RunOptions options;
    return Run(fs, report, channel, options).syncFiles(source, destination);
}

void SyncFolder(std::string source, std::string destination, SyncReport* report,
                platform::RunChannel& channel, FileSystem& fs) {
    SyncFolder(std::move(source), std::move(destination), report, RunOptions{}, channel, fs);
}

void SyncFolder(std::string source, std::string destination, SyncReport* report,
                const RunOptions& options, FileSystem& fs) {
    SyncFolder(std::move(source), std::move(destination), report, options, platform::QuietChannel(),
               fs);
}

void SyncFolder(std::string source, std::string destination, SyncReport* report,
                const RunOptions& options, platform::RunChannel& channel, FileSystem& fs) {
    Run(fs, report, channel, options).backup(source, destination);
}

void SyncChanges(std::string source, std::string destination, WalkJournal* journal,
                 SyncReport* report, FileSystem& fs) {
    SyncChanges(std::move(source), std::move(destination), journal, report, RunOptions(), fs);
}

void SyncChanges(std::string source, std::string destination, WalkJournal* journal,
                 SyncReport* report, const RunOptions& options, FileSystem& fs) {
    SyncChanges(std::move(source), std::move(destination), journal, report, options,
                platform::QuietChannel(), fs);
}

void SyncChanges(std::string source, std::string destination, WalkJournal* journal,
                 SyncReport* report, const RunOptions& options, platform::RunChannel& channel,
                 FileSystem& fs) {
    Run run(fs, report, channel, options, options.dryRun ? nullptr : journal);
    try {
        run.backup(source, destination);
    } catch (...) {
        run.abandonRecord();
        throw;
    }
}

FolderRecord* FolderRecord::child(std::string_view childName) const {
    for (const auto& c : children)
        if (c->name == childName)
            return c.get();
    return nullptr;
}

void FolderRecord::markChanged() {
    changed = true;
    for (FolderRecord* p = parent; p; p = p->parent)
        p->below = true;
}

void FolderRecord::markWhole() {
    whole = true;
    markChanged();
}

} // namespace FileSync
