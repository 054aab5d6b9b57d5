#include "engine/WalkRecord.h"

#include <algorithm>

namespace FileSync {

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

void FolderRecord::markUnwatched() {
    unwatched = true;
    markChanged();
}

void FolderRecord::listing(bool watched) {
    unwatched = !watched;
    notCopied.clear();
    skipped.clear();
    linked.clear();
}

void FolderRecord::settle() {
    // A folder with items not copied is compared again: what failed may work next time
    // without anything in the folder changing (a disk with room again, say).
    changed = unwatched || !notCopied.empty();
    whole = false;
    below = std::any_of(children.begin(), children.end(),
                        [](const auto& child) { return child->mustVisit(); });
}

namespace detail {

RecordedSubfolders::RecordedSubfolders(FolderRecord* record, WalkJournal* journal)
    : record_(record), journal_(journal) {
    // A folder walked whole keeps nothing of the last walk below it.
    if (record_ && !record_->whole)
        for (auto& child : record_->children)
            known_.emplace(child->name, &child);
}

std::unique_ptr<FolderRecord> RecordedSubfolders::take(std::string_view name) {
    if (!record_)
        return nullptr;
    std::unique_ptr<FolderRecord> child;
    // The map's key is a view of the record's own name: a record taken leaves the map, so
    // no key outlives the record it points into once the walk lets that record go.
    if (auto it = known_.find(name); it != known_.end() && *it->second) {
        child = std::move(*it->second);
        known_.erase(it);
    } else {
        child = std::make_unique<FolderRecord>();
        child->name = std::string(name);
    }
    child->parent = record_;
    return child;
}

void RecordedSubfolders::done(std::unique_ptr<FolderRecord> child, bool entered) {
    if (!child)
        return;
    if (entered)
        entered_.push_back(std::move(child));
    else
        ForgetTree(*journal_, *child);
}

void RecordedSubfolders::finish() {
    if (!record_)
        return;
    for (auto& child : record_->children)
        if (child)
            ForgetTree(*journal_, *child);
    record_->children = std::move(entered_);
    record_->settle();
}

void ForgetTree(WalkJournal& journal, FolderRecord& record) {
    for (auto& child : record.children)
        if (child)
            ForgetTree(journal, *child);
    journal.forget(record);
}

} // namespace detail
} // namespace FileSync
