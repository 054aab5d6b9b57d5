#include "engine/FoldedNames.h"

#include "engine/Compare.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string_view>
#include <unordered_set>

namespace FileSync::detail {

using namespace platform;

void resolveFoldedNames(FileSystem& fs, RunReport& report, const Folder& src,
                        std::vector<Entry>& srcEntries, const std::string& srcPath,
                        const Folder& dst, const std::vector<Entry>& dstEntries) {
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
    if (!clash || !dst.isOpen() || !fs.foldsNames(dst))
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
                       !fs.stat(dst, copy.name, copyFacts) &&
                       !fs.stat(src, srcEntries[i].name, sourceFacts) &&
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
            report.fail(srcPath + e.name +
                            (e.kind == EntryKind::Folder ? std::string(1, kSeparator) : ""),
                        Reason::NameTaken(srcEntries[*owner].name));
        }
    }
    std::size_t i = 0;
    std::erase_if(srcEntries, [&](const Entry&) { return left[i++]; });
}

} // namespace FileSync::detail
