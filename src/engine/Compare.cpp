#include "engine/Compare.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace FileSync::detail {

using namespace platform;

namespace {

// Whether a difference could come from what the destination can store rather than from a
// change: worth asking the volume before calling it one.
bool mayBeStorageLimit(std::int64_t source, std::int64_t difference) {
    constexpr std::int64_t kThirtyTwoBits = std::int64_t(1) << 31;
    return std::llabs(difference) < 2 || source >= kThirtyTwoBits || source < -kThirtyTwoBits;
}

} // namespace

bool keptAsStored(std::int64_t source, std::int64_t stored, const TimeLimits& limits) {
    const std::int64_t expected = std::max(limits.earliest, std::min(source, limits.latest));
    return std::llabs(stored - expected) < limits.resolutionSeconds;
}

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
    result.accessDiffers.resize(room + 1);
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
            if (auto same = byIdentity->find(std::pair(copy.device, copy.inode));
                same != byIdentity->end())
                matched[same->second] = true;
        }

        std::int32_t code = Status::CopyMissing;
        bool accessDiffers = false;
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
            accessDiffers = !sourceError &&
                            (copy.attributes != source.attributes || copy.group != source.group);
        }
        if ((!sourceError && source.links > 1) || (copyOpened && copy.links > 1))
            result.linked.push_back(
                {e.name, source, copyOpened ? std::optional<FileFacts>(copy) : std::nullopt});
        std::size_t row = builder.add(e.name, code);
        if (row <= room) {
            result.sourceFacts[row] = source;
            result.sourceError[row] = sourceError;
            result.accessDiffers[row] = accessDiffers;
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
    result.accessDiffers.resize(rows + 1);
    return result;
}

} // namespace FileSync::detail
