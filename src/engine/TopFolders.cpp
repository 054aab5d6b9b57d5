#include "engine/Leftovers.h"
#include "engine/Versions.h"
#include "engine/Walk.h"

#include <ctime>

namespace FileSync::detail {

using namespace platform;

namespace {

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

} // namespace

void Run::notConnected(const std::string& destination) {
    report_.fail(destination, make_error_code(SyncErrc::DiskNotConnected));
    report_.problem(RunProblem::DestinationNotConnected);
    report_.problemFolder(withoutSeparator(destination));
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

bool Run::syncFiles(const std::string& source, const std::string& destination) {
    Folder src, dst;
    std::vector<Entry> srcEntries, dstEntries;
    FileFacts dstFacts;
    if (auto ec = fs_.openFolder(source, src); ec || (ec = fs_.listFolder(src, srcEntries))) {
        report_.fail(source, ec);
        return false;
    }
    std::erase_if(srcEntries, [](const Entry& e) { return e.kind == EntryKind::Unknown; });
    if (auto ec = fs_.openFolder(destination, dst);
        ec || (ec = listDestination(fs_, dst, dstEntries, !options_.dryRun, srcEntries)) ||
        (ec = fs_.folderFacts(dst, dstFacts))) {
        report_.fail(destination, ec);
        return false;
    }
    const std::string dstPath = WithSeparator(destination);
    const Place place{dst, dstPath, dstFacts.device};
    beginVersions(destination, dstPath);
    leaveOutVersions(WithSeparator(source), place, srcEntries, &dstEntries);
    syncLevel(src, srcEntries, WithSeparator(source), place, dstEntries);
    flushIfWritten(dst, dstPath, dstFacts.device);
    endVersions(destination);
    return true;
}

void Run::beginVersions(const std::string& destination, const std::string& root) {
    destinationRoot_ = root;
    runTime_ = std::int64_t(std::time(nullptr));
    if (!options_.dryRun)
        keeper_.emplace(fs_, destination, runTime_);
}

void Run::endVersions(const std::string& destination) {
    if (!keeper_)
        return;
    if (report_.report())
        report_.report()->versionsFolder = keeper_->runFolderPath();
    keeper_.reset();
    // A run that was stopped has not seen all it would keep; expiry waits for a whole run.
    if (options_.keepVersionsDays > 0 && !report_.stopped()) {
        std::vector<NotCopied> left =
            RemoveExpiredVersions(destination, options_.keepVersionsDays, runTime_, fs_);
        if (report_.report())
            report_.report()->versionsNotRemoved = std::move(left);
    }
}

void Run::leaveOutVersions(const std::string& srcPath, const Place& dst,
                           std::vector<Entry>& srcEntries, std::vector<Entry>* dstEntries) {
    if (dst.path != destinationRoot_)
        return;
    std::erase_if(srcEntries, [&](const Entry& e) {
        if (e.name != kVersionsFolderName)
            return false;
        report_.skip(srcPath + e.name, Reason::CollidesWithVersions());
        return true;
    });
    if (dstEntries)
        std::erase_if(*dstEntries, [](const Entry& e) { return e.name == kVersionsFolderName; });
}

void Run::backup(const std::string& source, const std::string& destination) {
    Folder src, dst;
    FileFacts sourceFacts;
    if (auto ec = fs_.openFolder(source, src); ec || (ec = fs_.folderFacts(src, sourceFacts))) {
        report_.fail(source, ec);
        report_.problem(IsGone(ec) ? RunProblem::SourceMissing : RunProblem::SourceUnreadable);
        return;
    }
    sourceDevice_ = sourceFacts.device;
    sourceInode_ = sourceFacts.inode;

    bool fresh = false;
    if (auto ec = fs_.openFolder(destination, dst)) {
        // A missing destination is made by copying the source there whole. Only the last
        // component is made: a missing parent more likely means a disk that is not
        // plugged in than a folder to create on the disk that is.
        if (!IsGone(ec)) {
            report_.fail(destination, ec == std::errc::not_a_directory
                                          ? make_error_code(SyncErrc::NotAFolder)
                                          : ec);
            report_.problem(RunProblem::DestinationUnusable);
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
            beginVersions(destination, WithSeparator(destination));
            walk(src, WithSeparator(source), {dst, WithSeparator(destination), sourceFacts.device},
                 true, nullptr);
            return;
        }
        std::error_code made = fs_.makeFolder(destination, sourceFacts.attributes);
        fresh = !made;
        // Another run may have made it in between; it is then compared as usual.
        if (made && made != std::errc::file_exists) {
            report_.fail(destination, made);
            report_.destinationError(made);
            report_.problem(IsGone(made) ? RunProblem::DestinationMissing
                                         : RunProblem::DestinationUnusable);
            return;
        }
        if ((ec = fs_.openFolder(destination, dst))) {
            report_.fail(destination, ec);
            report_.problem(RunProblem::DestinationUnusable);
            return;
        }
    }
    FileFacts dstFacts;
    if (auto ec = fs_.folderFacts(dst, dstFacts)) {
        report_.fail(destination, ec);
        report_.problem(RunProblem::DestinationUnusable);
        return;
    }
    const std::string dstPath = WithSeparator(destination);
    if (fresh && !fs_.mayWriteInto(dst, true)) {
        report_.fail(destination, make_error_code(SyncErrc::ForeignFolder));
        report_.problem(RunProblem::DestinationUnusable);
        return;
    }
    if (isSourceRoot(dstFacts)) {
        report_.skip(dstPath, Reason::Of(SyncErrc::WouldWriteSource));
        report_.problem(RunProblem::SameFolder);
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
        report_.fail(destination, make_error_code(SyncErrc::HoldsSource));
        report_.problem(RunProblem::SourceInsideDestination);
        report_.problemFolder(withoutSeparator(destination));
        return;
    }
    report_.destinationVolume(volume);
    hasDestination_ = true;
    destinationDevice_ = dstFacts.device;
    destinationInode_ = dstFacts.inode;
    // A destination inside the source is left out of the walk; the user hears of it.
    if (holds(destination, sourceFacts))
        report_.problem(RunProblem::DestinationInsideSource);
    if (fresh)
        written_.insert(dstFacts.device);

    beginVersions(destination, dstPath);
    walkTree(source, destination, src, sourceFacts, {dst, dstPath, dstFacts.device}, dstFacts,
             fresh);
    // Private while it was filled, like every folder a run makes.
    if (fresh)
        fs_.matchFolderAccess(dst, sourceFacts);
    // When the run reports, its copies are on the disk: a power cut after it cannot leave
    // empty files under the names it wrote. The versions kept are on the same volume.
    flushIfWritten(dst, dstPath, dstFacts.device);
    endVersions(destination);
}

} // namespace FileSync::detail
