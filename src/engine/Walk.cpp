#include "engine/Walk.h"

#include "engine/Compare.h"
#include "engine/FoldedNames.h"
#include "engine/Leftovers.h"

namespace FileSync::detail {

using namespace platform;

void Run::walkTree(const std::string& source, const std::string& destination, const Folder& src,
                   const FileFacts& sourceFacts, const Place& dst, const FileFacts& dstFacts,
                   bool fresh) {
    FolderRecord* root =
        journal_ ? journal_->begin(source, destination, src, sourceFacts, dst.folder, dstFacts)
                 : nullptr;
    if (!root)
        journal_ = nullptr;
    followsRecord_ = root != nullptr;
    walk(src, WithSeparator(source), dst, fresh, root);
    report_.recordInto(nullptr);
    if (report_.stopped()) {
        // A walk cut short leaves folders it never looked at: the next run walks everything.
        abandonRecord();
    } else if (followsRecord_) {
        followsRecord_ = false;
        journal_->end(true);
    }
}

void Run::abandonRecord() {
    if (followsRecord_)
        journal_->end(false);
    followsRecord_ = false;
}

namespace {

// What a comparison looks at, and what a write through any name of the file changes.
bool sameFacts(const FileFacts& a, const FileFacts& b) {
    return a.kind == b.kind && a.modifiedSeconds == b.modifiedSeconds &&
           a.modifiedNanoseconds == b.modifiedNanoseconds && a.size == b.size &&
           a.attributes == b.attributes && a.inode == b.inode && a.links == b.links;
}

} // namespace

bool Run::linkedFilesChanged(const FolderRecord& record, const Folder& src, const Folder& dst) {
    for (const LinkedFile& file : record.linked) {
        FileFacts now;
        if (fs_.stat(src, file.name, now) || !sameFacts(now, file.source))
            return true;
        const bool hasCopy = !fs_.stat(dst, file.name, now);
        if (hasCopy != file.copy.has_value() || (hasCopy && !sameFacts(now, *file.copy)))
            return true;
    }
    return false;
}

void Run::walk(const Folder& src, const std::string& srcPath, const Place& dst, bool fresh,
               FolderRecord* record) {
    if (record && record->unchanged() && !linkedFilesChanged(*record, src, dst.folder)) {
        passThrough(*record, src, srcPath, dst);
        return;
    }
    if (record) {
        // Watched before the listing: a change made after it is heard of at the next run.
        record->listing(journal_->watch(*record, src, dst.folder));
        report_.recordInto(record);
    }
    std::vector<Entry> srcEntries, dstEntries;
    if (auto ec = fs_.listFolder(src, srcEntries)) {
        report_.fail(srcPath, ec);
        if (!atRoot_)
            return;
        report_.problem(RunProblem::SourceUnreadable);
        return;
    }
    atRoot_ = false;
    std::erase_if(srcEntries, [&](const Entry& e) {
        if (e.kind == EntryKind::Special)
            report_.skip(srcPath + e.name, Reason::NotRegular());
        else if (e.kind == EntryKind::Unknown)
            report_.fail(srcPath + e.name, SyncErrc::FactsUnreadable);
        return e.kind == EntryKind::Special || e.kind == EntryKind::Unknown;
    });

    std::error_code dstError;
    if (!fresh &&
        (dstError = listDestination(fs_, dst.folder, dstEntries, !options_.dryRun, srcEntries)))
        report_.fail(dst.path, dstError);
    leaveOutVersions(srcPath, dst, srcEntries, fresh ? nullptr : &dstEntries);
    resolveFoldedNames(fs_, report_, src, srcEntries, srcPath, dst.folder, dstEntries);

    if (fresh)
        copyAll(src, srcEntries, srcPath, dst);
    else if (!dstError)
        syncLevel(src, srcEntries, srcPath, dst, dstEntries, record);
    if (report_.stopped())
        return;

    RecordedSubfolders subfolders(record, journal_);
    for (const Entry& e : srcEntries) {
        if (e.kind != EntryKind::Folder)
            continue;
        std::unique_ptr<FolderRecord> child = subfolders.take(e.name);
        const bool entered = descend(src, srcPath, dst, fresh, e.name, child.get());
        subfolders.done(std::move(child), entered);
        // Asked to stop: the folders not entered are forgotten below, and the record is
        // given up when the run ends, so the next run walks everything.
        if (report_.pause())
            break;
    }
    subfolders.finish();
}

bool Run::descend(const Folder& src, const std::string& srcPath, const Place& dst, bool fresh,
                  const std::string& name, FolderRecord* record) {
    FolderRecord* const here = report_.recording();
    const std::string subSrcPath = srcPath + name + kSeparator;
    Folder subSrc, subDst;
    FileFacts facts;
    std::error_code ec = fs_.openSubfolder(src, name, subSrc);
    if (!ec)
        ec = fs_.folderFacts(subSrc, facts);
    std::uint64_t device = 0;
    bool subFresh = false;
    if (ec) {
        // A folder deleted since the listing has nothing left to back up.
        if (!IsGone(ec))
            report_.fail(subSrcPath, ec);
        return false;
    }
    if (isDestinationRoot(facts)) {
        report_.skip(subSrcPath, Reason::Of(SyncErrc::InsideSource));
        report_.problem(RunProblem::DestinationInsideSource);
        return false;
    }
    if (!enterDestination(dst, fresh, name, subSrcPath, facts.attributes, subDst, device, subFresh))
        return false;
    // A destination folder made now holds nothing the record knows of.
    if (record && subFresh)
        record->markWhole();
    const std::string subDstPath = dst.path + name + kSeparator;
    walk(subSrc, subSrcPath, {subDst, subDstPath, device}, subFresh, record);
    report_.recordInto(here);
    // A folder made now was private while it was filled; one that was there may have been
    // made private at the source since.
    if (!options_.dryRun)
        fs_.matchFolderAccess(subDst, facts);
    // A folder on another file system (a mount point) is flushed as the walk leaves it,
    // while it is still open.
    if (device != dst.device)
        flushIfWritten(subDst, subDstPath, device);
    return true;
}

void Run::passThrough(FolderRecord& record, const Folder& src, const std::string& srcPath,
                      const Place& dst) {
    report_.repeat(record, false);
    report_.recordInto(&record);
    std::vector<std::unique_ptr<FolderRecord>> kept;
    kept.reserve(record.children.size());
    for (auto& child : record.children) {
        if (report_.stopped() || !child->mustVisit()) {
            report_.repeat(*child, true);
            kept.push_back(std::move(child));
            continue;
        }
        // Reached without listing this folder: the subfolder is opened by its name.
        if (descend(src, srcPath, dst, false, child->name, child.get()))
            kept.push_back(std::move(child));
        else
            ForgetTree(*journal_, *child);
        report_.pause();
    }
    record.children = std::move(kept);
    record.settle();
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
        if (!IsGone(openError)) {
            report_.fail(path, openError == std::errc::not_a_directory ||
                                       openError == std::errc::too_many_symbolic_link_levels
                                   ? Reason::Of(SyncErrc::NotAFolder)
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
                report_.fail(path, openError == std::errc::permission_denied
                                       ? openError.message()
                                       : Reason::Of(SyncErrc::NotAFolder));
            else if (IsRefusedName(made))
                report_.fail(srcPath, Reason::NameRefused(made));
            else
                report_.fail(path, Reason::CannotMakeFolder(made));
            report_.destinationError(made);
            return false;
        }
    }
    // Another user may have put a folder of his in place of the one made or entered here,
    // to read the copies written into it.
    if (!fs_.mayWriteInto(out, fresh)) {
        report_.fail(path, Reason::Of(SyncErrc::ForeignFolder));
        return false;
    }
    if (fresh) {
        written_.insert(parent.device);
        device = parent.device;
        return true;
    }
    FileFacts facts;
    if (auto ec = fs_.folderFacts(out, facts)) {
        report_.fail(path, ec);
        return false;
    }
    // A destination that holds the source (the source's parent, say) can lead the walk back
    // into the source itself: writing there would overwrite the originals.
    if (isSourceRoot(facts)) {
        report_.skip(path, Reason::Of(SyncErrc::WouldWriteSource));
        report_.problem(RunProblem::SourceInsideDestination);
        return false;
    }
    device = facts.device;
    return true;
}

void Run::syncLevel(const Folder& src, const std::vector<Entry>& srcEntries,
                    const std::string& srcPath, const Place& dst,
                    const std::vector<Entry>& dstEntries, FolderRecord* record) {
    LazyTimeLimits limits(fs_, dst.folder);
    Comparison c = compareLevel(fs_, src, srcEntries, dst.folder, dstEntries, limits);
    if (record)
        record->linked = std::move(c.linked);
    for (std::size_t row = 1; row < c.table.size(); ++row) {
        const StatusRow& r = c.table[row];
        const std::error_code& sourceError = c.sourceError[row];
        // A file whose facts cannot be read cannot be judged: it is reported whatever its
        // row says, since the row's time is borrowed from another file.
        if (sourceError && r.code != Status::DestinationOnly) {
            if (!IsGone(sourceError))
                report_.fail(srcPath + r.name, Reason::FactsUnreadable(sourceError));
        } else {
            // A file on both sides was compared; a missing copy had nothing to compare with.
            if (r.code != Status::DestinationOnly && r.code != Status::CopyMissing)
                report_.compared();
            if (DecideCopyAction(r.code) == CopyAction::ToDestination) {
                copy(src, r.name, c.sourceFacts[row], dst,
                     r.code == Status::CopyMissing ? CopyTarget::New : CopyTarget::Existing,
                     srcPath);
            } else if (c.accessDiffers[row] && !options_.dryRun) {
                // Permissions tightened at the source must reach the copy without a copy; a
                // volume that cannot hold them has nothing to report.
                fs_.matchAccess(dst.folder, r.name, c.sourceFacts[row]);
            }
        }
        if (r.code != Status::DestinationOnly)
            report_.checked();
        if (report_.pause())
            return;
    }
}

void Run::copyAll(const Folder& src, const std::vector<Entry>& srcEntries,
                  const std::string& srcPath, const Place& dst) {
    // Nothing there to compare: no listing and no stat on the destination side.
    for (const Entry& e : srcEntries) {
        if (!isFileRow(e.kind))
            continue;
        FileFacts facts;
        if (auto ec = fs_.stat(src, e.name, facts)) {
            if (!IsGone(ec))
                report_.fail(srcPath + e.name, Reason::FactsUnreadable(ec));
        } else if (isFileRow(facts.kind)) {
            copy(src, e.name, facts, dst, CopyTarget::New, srcPath);
        }
        report_.checked();
        if (report_.pause())
            return;
    }
}

void Run::copy(const Folder& src, const std::string& name, const FileFacts& listed,
               const Place& dst, CopyTarget target, const std::string& srcPath) {
    CopyInto into{.target = target};
    // Whatever the copy finds at its name (a file made there since the listing too) is kept.
    if (keeper_)
        into.keepReplaced = [this, &dst](const Folder*& out) {
            return keeper_->folderFor(
                dst.path.substr(std::min(dst.path.size(), destinationRoot_.size())), out);
        };
    if (copyFile(fs_, report_, options_.dryRun, src, name, listed, dst, into, srcPath))
        written_.insert(dst.device);
}

void Run::flushIfWritten(const Folder& folder, const std::string& path, std::uint64_t device) {
    if (!written_.erase(device))
        return;
    if (auto ec = fs_.flush(folder)) {
        report_.fail(path, Reason::NotFlushed(ec));
        report_.destinationError(ec);
    }
}

} // namespace FileSync::detail
