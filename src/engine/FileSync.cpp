#include "engine/FileSync.h"

#include "platform/Hooks.h"

#include <cerrno>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace FileSync {
namespace {

std::string withSeparator(std::string path) {
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

bool isFileRow(EntryKind kind) {
    return kind == EntryKind::File || kind == EntryKind::Symlink;
}

// One folder level compared, with the source facts the copies of its rows need.
struct Comparison {
    FileStatusTable table;
    std::vector<FileFacts> sourceFacts;       // by row
    std::vector<std::error_code> sourceError; // by row: why the source could not be read
};

Comparison compareLevel(FileSystem& fs, const Folder& src, const std::vector<Entry>& srcEntries,
                        const Folder& dst, const std::vector<Entry>& dstEntries) {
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
            if (!sourceError)
                lastDifference = copy.modifiedSeconds - source.modifiedSeconds;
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

// One backup run: where it reports, and the destination it must not copy into itself.
class Run {
  public:
    Run(FileSystem& fs, SyncReport* report) : fs_(fs), report_(report) {}

    void syncFolder(const Folder& src, const std::string& srcPath, const Folder& dst,
                    const std::string& dstPath);
    void syncLevel(const Folder& src, const std::vector<Entry>& srcEntries,
                   const std::string& srcPath, const Folder& dst,
                   const std::vector<Entry>& dstEntries);
    bool syncFiles(const std::string& source, const std::string& destination);
    void copyFolderWhole(const Folder& src, const std::string& srcPath, const Folder& dst,
                         const std::string& dstPath);
    // The top of the backup: a folder the walk meets with this identity is skipped.
    void setDestination(const Folder& dst) {
        FileFacts f;
        if (!fs_.folderFacts(dst, f)) {
            destinationDevice_ = f.device;
            destinationInode_ = f.inode;
            hasDestination_ = true;
        }
    }
    void fail(const std::string& path, std::error_code ec) {
        if (report_)
            report_->notCopied.push_back({path, ec.message()});
    }
    FileSystem& fs() { return fs_; }

  private:
    // Lists `folder` without the temporary files of copies; with `tidy`, those a killed
    // run left behind are removed.
    std::error_code list(const Folder& folder, std::vector<Entry>& entries, bool tidy);
    void skip(const std::string& path, std::string reason) {
        if (report_)
            report_->skipped.push_back({path, std::move(reason)});
    }
    // Opens a source subfolder for the walk, with its attributes for a copy of it; false
    // (reported) when it cannot be opened or is the destination itself.
    bool enterSourceSubfolder(const Folder& parent, const std::string& name,
                              const std::string& path, Folder& out, FileFacts& facts) {
        std::error_code ec = fs_.openSubfolder(parent, name, out);
        if (!ec)
            ec = fs_.folderFacts(out, facts);
        if (ec) {
            fail(path, ec);
            return false;
        }
        if (hasDestination_ && facts.inode == destinationInode_ &&
            facts.device == destinationDevice_) {
            skip(path, SyncCategory().message(int(SyncErrc::InsideSource)));
            return false;
        }
        return true;
    }
    void skipSpecial(const std::string& path) { skip(path, "not a regular file, folder or link"); }
    void copyFile(const Folder& src, const std::string& name, const FileFacts& facts,
                  const Folder& dst, CopyTarget target, const std::string& srcPath);

    FileSystem& fs_;
    SyncReport* report_;
    bool hasDestination_ = false;
    std::uint64_t destinationDevice_ = 0;
    std::uint64_t destinationInode_ = 0;
};

std::error_code Run::list(const Folder& folder, std::vector<Entry>& entries, bool tidy) {
    std::error_code ec = fs_.listFolder(folder, entries);
    std::erase_if(entries, [&](const Entry& e) {
        if (!IsTemporaryName(e.name))
            return false;
        if (tidy && IsAbandonedTemporary(e.name))
            fs_.removeFile(folder, e.name);
        return true;
    });
    return ec;
}

void Run::copyFile(const Folder& src, const std::string& name, const FileFacts& facts,
                   const Folder& dst, CopyTarget target, const std::string& srcPath) {
    std::uint64_t before = 0;
    auto progress = [&](std::uint64_t done) {
        if (report_) {
            report_->bytesCopied += done - before;
            before = done;
        }
        platform::ProcessPendingEvents();
    };
    std::error_code ec = fs_.copyEntry(src, name, facts, dst, target, progress);
    if (report_)
        report_->bytesCopied -= before;
    if (!ec) {
        if (report_) {
            report_->filesCopied += 1;
            report_->bytesCopied += facts.size;
        }
        return;
    }
    // A file deleted since the listing has nothing left to back up.
    FileFacts now;
    if (ec == std::errc::no_such_file_or_directory &&
        fs_.stat(src, name, now) == std::errc::no_such_file_or_directory)
        return;
    fail(srcPath + name, ec);
}

void Run::syncLevel(const Folder& src, const std::vector<Entry>& srcEntries,
                    const std::string& srcPath, const Folder& dst,
                    const std::vector<Entry>& dstEntries) {
    Comparison c = compareLevel(fs_, src, srcEntries, dst, dstEntries);
    for (std::size_t row = 1; row < c.table.size(); ++row) {
        const StatusRow& r = c.table[row];
        if (DecideCopyAction(r.code) == CopyAction::ToDestination) {
            const std::error_code& unreadable = c.sourceError[row];
            if (!unreadable)
                copyFile(src, r.name, c.sourceFacts[row], dst,
                         r.code == Status::CopyMissing ? CopyTarget::New : CopyTarget::Existing,
                         srcPath);
            else if (unreadable != std::errc::no_such_file_or_directory)
                fail(srcPath + r.name, unreadable);
        }
        platform::ProcessPendingEvents();
    }
}

bool Run::syncFiles(const std::string& source, const std::string& destination) {
    Folder src, dst;
    std::vector<Entry> srcEntries, dstEntries;
    if (auto ec = fs_.openFolder(source, src); ec || (ec = list(src, srcEntries, false))) {
        fail(source, ec);
        return false;
    }
    if (auto ec = fs_.openFolder(destination, dst); ec || (ec = list(dst, dstEntries, true))) {
        fail(destination, ec);
        return false;
    }
    syncLevel(src, srcEntries, withSeparator(source), dst, dstEntries);
    return true;
}

void Run::syncFolder(const Folder& src, const std::string& srcPath, const Folder& dst,
                     const std::string& dstPath) {
    std::vector<Entry> srcEntries, dstEntries;
    if (auto ec = list(src, srcEntries, false)) {
        fail(srcPath, ec);
        return;
    }
    for (const Entry& e : srcEntries)
        if (e.kind == EntryKind::Special)
            skipSpecial(srcPath + e.name);

    if (auto ec = list(dst, dstEntries, true))
        fail(dstPath, ec);
    else
        syncLevel(src, srcEntries, srcPath, dst, dstEntries);

    for (const Entry& e : srcEntries) {
        if (e.kind != EntryKind::Folder)
            continue;
        const std::string subSrcPath = srcPath + e.name + '/';
        const std::string subDstPath = dstPath + e.name + '/';
        Folder subSrc, subDst;
        FileFacts facts;
        if (!enterSourceSubfolder(src, e.name, subSrcPath, subSrc, facts)) {
            platform::ProcessPendingEvents();
            continue;
        }
        if (auto openError = fs_.openSubfolder(dst, e.name, subDst)) {
            auto made = fs_.makeSubfolder(dst, e.name, facts.attributes);
            if (!made)
                made = fs_.openSubfolder(dst, e.name, subDst);
            if (made == std::errc::file_exists)
                fail(subDstPath, openError == std::errc::permission_denied
                                     ? openError
                                     : make_error_code(SyncErrc::NotAFolder));
            else if (made)
                fail(subDstPath, made);
            else
                copyFolderWhole(subSrc, subSrcPath, subDst, subDstPath);
        } else {
            syncFolder(subSrc, subSrcPath, subDst, subDstPath);
        }
        platform::ProcessPendingEvents();
    }
}

// Copies into a folder this run has just made: nothing there to compare, so no listing
// and no stat on the destination side.
void Run::copyFolderWhole(const Folder& src, const std::string& srcPath, const Folder& dst,
                          const std::string& dstPath) {
    std::vector<Entry> entries;
    if (auto ec = list(src, entries, false)) {
        fail(srcPath, ec);
        return;
    }
    for (const Entry& e : entries) {
        if (e.kind == EntryKind::Special) {
            skipSpecial(srcPath + e.name);
            continue;
        }
        if (e.kind != EntryKind::Folder) {
            FileFacts facts;
            if (auto ec = fs_.stat(src, e.name, facts)) {
                if (ec != std::errc::no_such_file_or_directory)
                    fail(srcPath + e.name, ec);
            } else if (facts.kind == EntryKind::File || facts.kind == EntryKind::Symlink) {
                copyFile(src, e.name, facts, dst, CopyTarget::New, srcPath);
            }
            platform::ProcessPendingEvents();
            continue;
        }
        const std::string subSrcPath = srcPath + e.name + '/';
        Folder subSrc, subDst;
        FileFacts facts;
        if (!enterSourceSubfolder(src, e.name, subSrcPath, subSrc, facts)) {
            platform::ProcessPendingEvents();
            continue;
        }
        if (auto ec = fs_.makeSubfolder(dst, e.name, facts.attributes);
            ec || (ec = fs_.openSubfolder(dst, e.name, subDst))) {
            fail(dstPath + e.name + '/', ec);
        } else {
            copyFolderWhole(subSrc, subSrcPath, subDst, dstPath + e.name + '/');
        }
        platform::ProcessPendingEvents();
    }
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
    std::erase_if(srcEntries, [](const Entry& e) { return IsTemporaryName(e.name); });
    return compareLevel(fs, src, srcEntries, dst, dstEntries).table;
}

bool SyncFiles(std::string source, std::string destination, SyncReport* report, FileSystem& fs) {
    return Run(fs, report).syncFiles(source, destination);
}

void SyncFolder(std::string source, std::string destination, SyncReport* report, FileSystem& fs) {
    Run run(fs, report);
    Folder src, dst;
    const std::error_code sourceError = fs.openFolder(source, src);
    const std::error_code destinationError = fs.openFolder(destination, dst);
    if (sourceError) {
        run.fail(source, sourceError);
        return;
    }
    if (destinationError) {
        // A missing destination is made by copying the source there whole. Only the last
        // component is made: a missing parent more likely means a disk that is not
        // plugged in than a folder to create on the disk that is.
        if (destinationError != std::errc::no_such_file_or_directory) {
            run.fail(destination, destinationError == std::errc::not_a_directory
                                      ? make_error_code(SyncErrc::NotAFolder)
                                      : destinationError);
            return;
        }
        FileFacts attrs;
        fs.folderFacts(src, attrs);
        if (auto ec = fs.makeFolder(destination, attrs.attributes);
            ec || (ec = fs.openFolder(destination, dst))) {
            run.fail(destination, ec);
            return;
        }
        run.setDestination(dst);
        run.copyFolderWhole(src, withSeparator(source), dst, withSeparator(destination));
        return;
    }
    run.setDestination(dst);
    run.syncFolder(src, withSeparator(source), dst, withSeparator(destination));
}

} // namespace FileSync
