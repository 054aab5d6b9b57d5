#include "engine/Versions.h"

#include "engine/SyncError.h"
#include "engine/VersionFolders.h"

#include <algorithm>
#include <tuple>

namespace FileSync {

using namespace platform;
using detail::RunFolderTime;

namespace {

std::string Joined(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + kSeparator + name;
}

// The files and links kept below `folder`; the first error met, with what could be read.
std::error_code listKept(FileSystem& fs, const Folder& folder, const std::string& relative,
                         const KeptVersion& run, std::vector<KeptVersion>& out) {
    std::vector<Entry> entries;
    if (auto ec = fs.listFolder(folder, entries))
        return ec;
    std::error_code first;
    for (const Entry& e : entries) {
        const std::string path = Joined(relative, e.name);
        if (e.kind == EntryKind::Folder) {
            Folder sub;
            std::error_code ec = fs.openSubfolder(folder, e.name, sub);
            if (!ec)
                ec = listKept(fs, sub, path, run, out);
            if (ec && !first)
                first = ec;
            continue;
        }
        if (e.kind != EntryKind::File && e.kind != EntryKind::Symlink)
            continue;
        KeptVersion v = run;
        v.path = path;
        if (auto ec = fs.stat(folder, e.name, v.facts)) {
            if (!IsGone(ec) && !first)
                first = ec;
            continue;
        }
        out.push_back(std::move(v));
    }
    return first;
}

std::string VersionsPath(const std::string& destination) {
    std::string root = destination;
    if (root.empty() || (root.back() != '/' && root.back() != kSeparator))
        root += kSeparator;
    return root + std::string(kVersionsFolderName);
}

// Removes everything below `folder` as it is, links as links; what it could not remove is
// added to `failed`. False when something is left.
bool removeBelow(FileSystem& fs, const Folder& folder, const std::uint64_t device,
                 const std::string& path, std::vector<NotCopied>& failed) {
    std::vector<Entry> entries;
    if (auto ec = fs.listFolder(folder, entries)) {
        failed.push_back({path, ec.message()});
        return false;
    }
    bool all = true;
    for (const Entry& e : entries) {
        const std::string entryPath = path + kSeparator + e.name;
        std::error_code ec;
        if (e.kind == EntryKind::Folder) {
            Folder sub;
            FileFacts facts;
            ec = fs.openSubfolder(folder, e.name, sub);
            if (!ec)
                ec = fs.folderFacts(sub, facts);
            if (!ec && facts.device != device) {
                // Another volume mounted here is not ours to empty.
                failed.push_back({entryPath, "another volume is mounted here; left as it is"});
                all = false;
                continue;
            }
            if (!ec && !removeBelow(fs, sub, device, entryPath, failed)) {
                all = false;
                continue;
            }
            if (!ec) {
                sub = Folder();
                ec = fs.removeFolder(folder, e.name);
            }
        } else {
            ec = fs.removeFile(folder, e.name);
            // A link to a folder is a folder entry on Windows (a junction, say): removing
            // the entry removes the link, never what it points to.
            if (ec && e.kind == EntryKind::Symlink && !fs.removeFolder(folder, e.name))
                ec.clear();
        }
        if (ec && !IsGone(ec)) {
            failed.push_back({entryPath, ec.message()});
            all = false;
        }
    }
    return all;
}

} // namespace

std::error_code ListVersions(const std::string& destination, std::vector<KeptVersion>& out,
                             FileSystem& fs) {
    out.clear();
    Folder root, versions;
    if (auto ec = fs.openFolder(destination, root))
        return ec;
    if (auto ec = fs.openSubfolder(root, std::string(kVersionsFolderName), versions))
        return IsGone(ec) ? std::error_code() : ec;
    std::vector<Entry> runs;
    if (auto ec = fs.listFolder(versions, runs))
        return ec;
    std::error_code first;
    for (const Entry& e : runs) {
        const std::optional<std::int64_t> at = RunFolderTime(e.name);
        if (e.kind != EntryKind::Folder || !at)
            continue;
        Folder run;
        KeptVersion kept;
        kept.keptAt = *at;
        kept.runFolder = e.name;
        std::error_code ec = fs.openSubfolder(versions, e.name, run);
        if (!ec)
            ec = listKept(fs, run, "", kept, out);
        if (ec && !first)
            first = ec;
    }
    std::sort(out.begin(), out.end(), [](const KeptVersion& a, const KeptVersion& b) {
        return std::tie(b.keptAt, b.runFolder, a.path) < std::tie(a.keptAt, a.runFolder, b.path);
    });
    return first;
}

std::vector<NotCopied> RemoveExpiredVersions(const std::string& destination, int keepDays,
                                             std::int64_t now, FileSystem& fs) {
    std::vector<NotCopied> failed;
    if (keepDays <= 0)
        return failed;
    const std::string versionsPath = VersionsPath(destination);
    Folder root, versions;
    if (fs.openFolder(destination, root))
        return failed; // no destination, nothing of ours to expire
    if (auto ec = fs.openSubfolder(root, std::string(kVersionsFolderName), versions)) {
        if (!IsGone(ec))
            failed.push_back({versionsPath, ec.message()});
        return failed;
    }
    FileFacts versionsFacts;
    if (auto ec = fs.folderFacts(versions, versionsFacts)) {
        failed.push_back({versionsPath, ec.message()});
        return failed;
    }
    std::vector<Entry> runs;
    if (auto ec = fs.listFolder(versions, runs)) {
        failed.push_back({versionsPath, ec.message()});
        return failed;
    }
    constexpr std::int64_t kDay = 24 * 60 * 60;
    const std::int64_t oldest = now - std::int64_t(keepDays) * kDay;
    // Run folders' names sort as their times do, but for a clock put back an hour in the
    // autumn: a name from a day after the limit on is not expired, and is not worked out
    // as a time (which asks the time zone, for every folder, at every run).
    const std::string notExpired = detail::RunFolderName(oldest + kDay);
    for (const Entry& e : runs) {
        if (e.kind != EntryKind::Folder || e.name.compare(0, notExpired.size(), notExpired) >= 0)
            continue;
        // Only a folder (a link is listed as a link) of a run's name, dated in the past
        // beyond the limit: a date ahead of `now` is a clock that was wrong, not an expiry.
        const std::optional<std::int64_t> at = RunFolderTime(e.name);
        if (!at || *at >= oldest || *at > now)
            continue;
        const std::string path = versionsPath + kSeparator + e.name;
        Folder run;
        FileFacts facts;
        std::error_code ec = fs.openSubfolder(versions, e.name, run);
        if (!ec)
            ec = fs.folderFacts(run, facts);
        if (ec) {
            if (!IsGone(ec))
                failed.push_back({path, ec.message()});
            continue;
        }
        if (facts.device != versionsFacts.device) {
            failed.push_back({path, "another volume is mounted here; left as it is"});
            continue;
        }
        if (!removeBelow(fs, run, facts.device, path, failed))
            continue;
        run = Folder();
        if (auto removed = fs.removeFolder(versions, e.name); removed && !IsGone(removed))
            failed.push_back({path, removed.message()});
    }
    return failed;
}

// A run replaces what its user changed since the last run, a minute or a few earlier: a
// handful of files, a few dozen after a "save all" or a build into the source. A crashed
// editor, a search-and-replace gone wrong or ransomware rewrites most of what it reaches.
// Both thresholds must be crossed: 50 files keeps a small folder saved at once (ten files,
// all of them) quiet, and a third of the files compared keeps a large tree's busy minute
// quiet. These are chosen, not measured on users' trees; the tests pin them.
bool IsMassChange(const SyncReport& report) {
    constexpr std::uint64_t kFiles = 50;
    return report.filesReplaced >= kFiles && report.filesReplaced * 3 >= report.filesCompared;
}

bool MassChangeAlarm::shouldRaise(const SyncReport& report) {
    const bool mass = IsMassChange(report);
    const bool raise = mass && !raised_;
    raised_ = mass;
    return raise;
}

} // namespace FileSync
