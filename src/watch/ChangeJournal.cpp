#include "watch/ChangeJournal.h"

#include "engine/Versions.h"

namespace {

using FileSync::FolderRecord;
using platform::FolderChange;

std::size_t countUnwatched(const FolderRecord& record) {
    std::size_t n = record.unwatched;
    for (const auto& child : record.children)
        n += countUnwatched(*child);
    return n;
}

// The subfolder `name` of `record`. A watcher over a whole subtree names folders as the
// change was asked for, which on a volume that folds case (and on the destination, whose
// folders may differ in case from the source's) need not be the name the walk listed.
FolderRecord* childNamed(FolderRecord* record, std::string_view name, bool foldCase) {
    if (FolderRecord* exact = record->child(name))
        return exact;
    if (!foldCase)
        return nullptr;
    const std::string folded = platform::FoldName(name);
    for (const auto& c : record->children)
        if (platform::FoldName(c->name) == folded)
            return c.get();
    return nullptr;
}

// The folder of `path` below `record`, and the entry's name in it. When a folder on the way
// is not in the record, the deepest one that is gets compared, which finds it.
FolderRecord* folderOf(FolderRecord* record, const std::string& path, bool foldCase,
                       std::string& name) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find(platform::kSeparator, start);
        if (end == std::string::npos) {
            name = path.substr(start);
            return record;
        }
        FolderRecord* next =
            childNamed(record, std::string_view(path).substr(start, end - start), foldCase);
        if (!next) {
            name.clear();
            return record;
        }
        record = next;
        start = end + 1;
    }
}

bool inVersionsFolder(std::string_view path) {
    const std::string_view first = path.substr(0, path.find(platform::kSeparator));
    return first == FileSync::kVersionsFolderName;
}

} // namespace

ChangeJournal::ChangeJournal(std::chrono::seconds fullWalkEvery, Clock clock,
                             WatcherFactory openWatcher)
    : fullWalkEvery_(fullWalkEvery), clock_(std::move(clock)),
      openWatcher_(std::move(openWatcher)) {}

ChangeJournal::~ChangeJournal() = default;

void ChangeJournal::reset() {
    // A new set of watches: the old one may hold folders no longer in either tree.
    byWatch_.clear();
    changes_.clear();
    watcher_.reset(); // the old instance first, so the system's limit counts one
    watcher_ = openWatcher_();
    root_ = std::make_unique<FolderRecord>();
}

FolderRecord* ChangeJournal::begin(const std::string& source, const std::string& destination,
                                   const platform::Folder& src,
                                   const platform::FileFacts& sourceFacts,
                                   const platform::Folder& dst,
                                   const platform::FileFacts& destinationFacts) {
    // A run started while another is under way (a tick during a run) walks on its own: the
    // record is the outer run's until it ends.
    if (inRun_)
        return nullptr;
    inRun_ = true;
    takeChanges();

    std::vector<std::string> mounts = platform::MountsBelow(src);
    for (std::string& line : platform::MountsBelow(dst))
        mounts.push_back(std::move(line));

    const auto now = clock_();
    std::string reason = mustWalkAll_;
    if (!root_)
        reason = "first run";
    else if (source != source_ || destination != destination_)
        reason = "other folders";
    else if (sourceFacts.device != sourceDevice_ || sourceFacts.inode != sourceInode_ ||
             destinationFacts.device != destinationDevice_ ||
             destinationFacts.inode != destinationInode_)
        reason = "a top folder was replaced";
    else if (mounts != mounts_)
        reason = "a volume was mounted or unmounted below a top folder";
    else if (now - lastFullWalk_ >= fullWalkEvery_)
        reason = "the interval between full walks has passed";

    if (!reason.empty()) {
        reset();
        lastFullWalk_ = now;
    }
    lastReason_ = reason;
    mustWalkAll_.clear();
    source_ = source;
    destination_ = destination;
    sourceDevice_ = sourceFacts.device;
    sourceInode_ = sourceFacts.inode;
    destinationDevice_ = destinationFacts.device;
    destinationInode_ = destinationFacts.inode;
    mounts_ = std::move(mounts);
    return root_.get();
}

bool ChangeJournal::addWatch(FolderRecord& record, const platform::Folder& folder,
                             std::int64_t& slot) {
    if (!watcher_)
        return false;
    if (watcher_->coversSubtree() && &record != root_.get()) {
        // Heard of through the top folder's watch, as long as that one lasts.
        return root_->sourceWatch >= 0 && root_->destinationWatch >= 0;
    }
    std::string why;
    const std::int64_t id = watcher_->add(folder, why);
    if (slot >= 0 && slot != id)
        dropWatch(record, slot);
    if (id < 0)
        return false;
    auto [it, added] = byWatch_.try_emplace(id, &record);
    if (!added && it->second != &record) {
        // The folder is already watched for another place in the record: that place is
        // where it was before a rename, or a second way to the same folder. Either way the
        // other place no longer hears of its changes and is compared at every run.
        FolderRecord* other = it->second;
        if (other->sourceWatch == id)
            other->sourceWatch = -1;
        if (other->destinationWatch == id)
            other->destinationWatch = -1;
        other->markUnwatched();
        it->second = &record;
    }
    slot = id;
    return true;
}

void ChangeJournal::dropWatch(FolderRecord& record, std::int64_t& slot) {
    if (slot < 0)
        return;
    if (auto it = byWatch_.find(slot); it != byWatch_.end() && it->second == &record) {
        byWatch_.erase(it);
        if (watcher_)
            watcher_->remove(slot);
    }
    slot = -1;
}

bool ChangeJournal::watch(FolderRecord& record, const platform::Folder& src,
                          const platform::Folder& dst) {
    const bool source = addWatch(record, src, record.sourceWatch);
    const bool destination = addWatch(record, dst, record.destinationWatch);
    return source && destination;
}

void ChangeJournal::forget(FolderRecord& record) {
    dropWatch(record, record.sourceWatch);
    dropWatch(record, record.destinationWatch);
}

void ChangeJournal::end(bool completed) {
    inRun_ = false;
    if (!completed) {
        root_.reset();
        byWatch_.clear();
        watcher_.reset();
    }
}

bool ChangeJournal::waitForChanges(int milliseconds) {
    if (inRun_ || !watcher_ || byWatch_.empty())
        return false;
    if (watcher_->wait(milliseconds))
        takeChanges();
    return true;
}

void ChangeJournal::takeChanges() {
    if (!watcher_)
        return;
    changes_.clear();
    watcher_->take(changes_);
    for (const FolderChange& change : changes_)
        apply(change);
    changes_.clear();
    linkCheck_ = {};
}

void ChangeJournal::apply(const FolderChange& change) {
    using Kind = FolderChange::Kind;
    if (change.kind == Kind::Overflow) {
        mustWalkAll_ = "changes were lost (the notification queue overflowed)";
        return;
    }
    if (change.kind == Kind::Unreliable) {
        mustWalkAll_ = "a folder moved, and the system reports later changes in it wrongly";
        return;
    }
    if (change.kind == Kind::Unmounted) {
        mustWalkAll_ = "a volume was unmounted";
        return;
    }
    auto it = byWatch_.find(change.watch);
    if (it == byWatch_.end())
        return; // a watch this journal dropped
    FolderRecord* record = it->second;
    if (change.kind == Kind::WatchLost) {
        if (record == root_.get()) {
            mustWalkAll_ = "a top folder was deleted or moved";
            return;
        }
        if (record->sourceWatch == change.watch)
            record->sourceWatch = -1;
        if (record->destinationWatch == change.watch)
            record->destinationWatch = -1;
        byWatch_.erase(it);
        // A folder moved keeps its watch wherever it went, counting against the system's
        // limit until the watcher is made anew: if it is still in the tree, the walk
        // watches it again at its new place.
        if (watcher_)
            watcher_->remove(change.watch);
        record->markWhole();
        if (record->parent)
            record->parent->markChanged();
        return;
    }
    // The versions folder is written by the runs themselves and is never walked: what
    // changes in it is no change of the backup.
    if (record == root_.get() && change.watch == record->destinationWatch &&
        inVersionsFolder(change.path))
        return;
    const bool foldCase = watcher_ && watcher_->coversSubtree();
    std::string name;
    FolderRecord* folder = folderOf(record, change.path, foldCase, name);
    folder->markChanged();
    // A folder of that name appeared, went or was replaced: nothing below it is known.
    if (change.kind == Kind::Renamed && !name.empty())
        if (FolderRecord* child = childNamed(folder, name, foldCase))
            child->markWhole();
    // A file that came with another name (a hard link) may share it with a file in a folder
    // this run would pass over, whose record does not know it is linked: writes through
    // the new name would never be heard of there.
    if (change.kind == Kind::Renamed && mustWalkAll_.empty() && hasOtherNames(*record, change))
        mustWalkAll_ = "a file was given another name (a hard link)";
}

bool ChangeJournal::hasOtherNames(const FolderRecord& record, const FolderChange& change) {
    if (change.path.empty())
        return false;
    const bool source = record.sourceWatch == change.watch;
    // The folders of a burst of changes in one folder are opened once.
    if (&record != linkCheck_.record || source != linkCheck_.source) {
        linkCheck_ = {};
        std::vector<const std::string*> names;
        for (const FolderRecord* r = &record; r->parent; r = r->parent)
            names.push_back(&r->name);
        platform::FileSystem& fs = platform::HostFileSystem();
        if (fs.openFolder(source ? source_ : destination_, linkCheck_.folder))
            return false;
        for (auto name = names.rbegin(); name != names.rend(); ++name) {
            platform::Folder next;
            if (fs.openSubfolder(linkCheck_.folder, **name, next)) {
                linkCheck_.folder = {};
                return false;
            }
            linkCheck_.folder = std::move(next);
        }
        linkCheck_.record = &record;
        linkCheck_.source = source;
    }
    if (!linkCheck_.folder.isOpen())
        return false;
    // A watch over a subtree names the entry by its path below the watched folder.
    platform::FileSystem& fs = platform::HostFileSystem();
    platform::Folder below;
    const platform::Folder* folder = &linkCheck_.folder;
    std::size_t start = 0;
    for (std::size_t end;
         (end = change.path.find(platform::kSeparator, start)) != std::string::npos;
         start = end + 1) {
        platform::Folder next;
        if (fs.openSubfolder(*folder, change.path.substr(start, end - start), next))
            return false;
        below = std::move(next);
        folder = &below;
    }
    platform::FileFacts facts;
    return !fs.stat(*folder, change.path.substr(start), facts) &&
           facts.kind == platform::EntryKind::File && facts.links > 1;
}

std::size_t ChangeJournal::unwatchedFolders() const {
    return root_ ? countUnwatched(*root_) : 0;
}
