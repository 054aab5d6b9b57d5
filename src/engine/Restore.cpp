// Bringing kept versions back into the source (or a folder the user names). Nothing is
// written into the destination but the versions of the files a restore replaces.
#include "engine/Versions.h"

#include "engine/SyncError.h"
#include "engine/VersionFolders.h"
#include "platform/LocalTime.h"

#include <cstdio>
#include <ctime>
#include <map>

namespace FileSync {

using namespace platform;
using detail::OpenChain;
using detail::PathParts;

namespace {

std::string WithoutTrailingSeparators(std::string path) {
    while (!path.empty() && (path.back() == '/' || path.back() == kSeparator))
        path.pop_back();
    return path;
}

std::string Joined(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    if (folder.back() == '/' || folder.back() == kSeparator)
        return folder + name;
    return folder + kSeparator + name;
}

// " (2026-12-17 20.05)": the time a restored copy's name carries, to the minute.
std::string TimeMark(std::int64_t at) {
    std::tm local{};
    if (!ToLocalTime(at, local))
        local = std::tm{};
    char text[40];
    std::snprintf(text, sizeof text, " (%04d-%02d-%02d %02d.%02d)", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    return text;
}

// "notes.txt" marked: "notes (2026-12-17 20.05).txt", and " (2)" and on after the mark
// for the second and later tries. A name that starts with its only dot (".profile") or a
// folder is marked at its end.
std::string MarkedName(const std::string& name, std::int64_t at, int number, bool folder) {
    std::string mark = TimeMark(at);
    if (number > 1)
        mark += " (" + std::to_string(number) + ")";
    const std::size_t dot = folder ? std::string::npos : name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return name + mark;
    return name.substr(0, dot) + mark + name.substr(dot);
}

// Where the content to bring back is found: a run folder in the versions folder, or the
// destination's own tree for the backup's current copy.
struct Chosen {
    std::string runFolder; // empty: the backup's current copy
    std::int64_t keptAt = 0;
    FileFacts facts;
};

// Tries names until one is free; `write` fails with file_exists for a taken one.
template <typename Write> std::error_code WriteFreeName(const Write& write, int& number) {
    constexpr int kTries = 100;
    for (number = 1; number <= kTries; ++number) {
        std::error_code ec = write(number);
        if (ec != std::errc::file_exists)
            return ec;
    }
    return std::make_error_code(std::errc::file_exists);
}

class Restorer {
  public:
    Restorer(FileSystem& fs, const std::string& source, const std::string& destination,
             const RestoreRequest& request, RestoreReport& report)
        : fs_(fs), destination_(destination), request_(request), report_(report),
          keeper_(fs, destination, std::int64_t(std::time(nullptr))) {
        targetRoot_ = request.toFolder.empty() ? source : request.toFolder;
    }

    void run() {
        const std::string prefix = WithoutTrailingSeparators(request_.path);
        std::vector<KeptVersion> versions;
        if (auto ec = ListVersions(destination_, versions, fs_)) {
            report_.notRestored.push_back(
                {Joined(destination_, std::string(kVersionsFolderName)), ec.message()});
            return;
        }
        if (auto ec = fs_.openFolder(destination_, destinationRoot_)) {
            report_.notRestored.push_back({destination_, ec.message()});
            return;
        }
        for (const KeptVersion& v : versions) {
            if (!under(v.path, prefix) || v.keptAt < request_.before)
                continue;
            // The earliest version kept at or after the time: the file as it was then.
            auto [it, added] = chosen_.try_emplace(v.path, Chosen{v.runFolder, v.keptAt, v.facts});
            if (!added && v.keptAt <= it->second.keptAt)
                it->second = Chosen{v.runFolder, v.keptAt, v.facts};
        }
        addCurrentCopies(prefix);
        if (chosen_.empty()) {
            report_.notRestored.push_back(
                {Joined(destination_, prefix), "no version and no backup copy of it was found"});
            return;
        }
        if (auto ec = openTarget()) {
            report_.notRestored.push_back({targetRoot_, ec.message()});
            return;
        }
        // A folder put beside its current one gets one marked name; its files keep theirs.
        if (request_.place == RestorePlace::Beside && !prefix.empty() && isFolder_)
            besideFolder(prefix);
        for (const auto& [path, from] : chosen_)
            restoreOne(path, from);
    }

  private:
    static bool under(const std::string& path, const std::string& prefix) {
        if (prefix.empty() || path == prefix)
            return true;
        return path.size() > prefix.size() && path.starts_with(prefix) &&
               (path[prefix.size()] == kSeparator || path[prefix.size()] == '/');
    }

    // The files of the backup itself (its current copies), for those no version stands in
    // for: nothing replaced them since `before`, so they are as they were then.
    void addCurrentCopies(const std::string& prefix) {
        Folder start;
        if (prefix.empty()) {
            isFolder_ = true;
            addTree(destinationRoot_, "", true);
            return;
        }
        const std::vector<std::string> parts = PathParts(prefix);
        Folder parent;
        if (parts.size() > 1 &&
            OpenChain(fs_, destinationRoot_, {parts.begin(), parts.end() - 1}, false, 0, parent))
            return;
        const Folder& in = parts.size() > 1 ? parent : destinationRoot_;
        FileFacts facts;
        if (fs_.stat(in, parts.back(), facts))
            return;
        if (facts.kind == EntryKind::Folder) {
            isFolder_ = true;
            if (!fs_.openSubfolder(in, parts.back(), start))
                addTree(start, prefix, false);
        } else if (facts.kind == EntryKind::File || facts.kind == EntryKind::Symlink) {
            chosen_.try_emplace(prefix, Chosen{"", facts.modifiedSeconds, facts});
        }
        // A path with versions but no current copy is a folder when its versions are below it.
        if (!isFolder_)
            for (const auto& [path, from] : chosen_)
                if (path != prefix)
                    isFolder_ = true;
    }

    void addTree(const Folder& folder, const std::string& relative, bool root) {
        std::vector<Entry> entries;
        if (auto ec = fs_.listFolder(folder, entries)) {
            report_.notRestored.push_back({Joined(destination_, relative), ec.message()});
            return;
        }
        for (const Entry& e : entries) {
            if (root && e.name == kVersionsFolderName)
                continue;
            if (IsTemporaryName(e.name))
                continue;
            const std::string path = Joined(relative, e.name);
            if (e.kind == EntryKind::Folder) {
                Folder sub;
                if (!fs_.openSubfolder(folder, e.name, sub))
                    addTree(sub, path, false);
            } else if (e.kind == EntryKind::File || e.kind == EntryKind::Symlink) {
                FileFacts facts;
                if (!fs_.stat(folder, e.name, facts))
                    chosen_.try_emplace(path, Chosen{"", facts.modifiedSeconds, facts});
            }
        }
    }

    std::error_code openTarget() {
        std::error_code ec = fs_.openFolder(targetRoot_, target_);
        if (IsGone(ec) && !request_.toFolder.empty()) {
            ec = fs_.makeFolder(targetRoot_, 0);
            if (!ec || ec == std::errc::file_exists)
                ec = fs_.openFolder(targetRoot_, target_);
        }
        return ec;
    }

    // Restores the folder `prefix` under a marked name beside it: every file below goes
    // there, so nothing in the current folder is touched.
    void besideFolder(const std::string& prefix) {
        const std::vector<std::string> parts = PathParts(prefix);
        Folder parent;
        const std::vector<std::string> above(parts.begin(), parts.end() - 1);
        if (!above.empty()) {
            if (auto ec = OpenChain(fs_, target_, above, true, 0, parent)) {
                report_.notRestored.push_back({Joined(targetRoot_, prefix), ec.message()});
                chosen_.clear();
                return;
            }
        }
        const Folder& in = above.empty() ? target_ : parent;
        int number = 0;
        std::string name;
        const std::error_code ec = WriteFreeName(
            [&](int n) {
                name = MarkedName(parts.back(), request_.before, n, true);
                return fs_.makeSubfolder(in, name, 0);
            },
            number);
        if (ec) {
            report_.notRestored.push_back({Joined(targetRoot_, prefix), ec.message()});
            chosen_.clear();
            return;
        }
        std::string marked;
        for (const std::string& p : above)
            marked = Joined(marked, p);
        besideRoot_ = {prefix, Joined(marked, name)};
    }

    void restoreOne(const std::string& path, const Chosen& from) {
        std::vector<std::string> parts = PathParts(path);
        const std::string name = parts.back();
        parts.pop_back();
        // Where the content is read from.
        Folder readFolder;
        std::vector<std::string> readParts = parts;
        const Folder* readBase = &destinationRoot_;
        Folder versions;
        if (!from.runFolder.empty()) {
            readParts.insert(readParts.begin(), from.runFolder);
            readParts.insert(readParts.begin(), std::string(kVersionsFolderName));
        }
        const std::string shownPath = Joined(targetRoot_, path);
        if (!readParts.empty()) {
            if (auto ec = OpenChain(fs_, *readBase, readParts, false, 0, readFolder)) {
                report_.notRestored.push_back({shownPath, ec.message()});
                return;
            }
            readBase = &readFolder;
        }
        // Where it is written: below the marked folder of a folder put beside its current one.
        std::string writePath = path;
        if (!besideRoot_.first.empty())
            writePath = besideRoot_.second + path.substr(besideRoot_.first.size());
        std::vector<std::string> writeParts = PathParts(writePath);
        writeParts.pop_back();
        Folder writeFolder;
        if (!writeParts.empty()) {
            if (auto ec = OpenChain(fs_, target_, writeParts, true, 0, writeFolder)) {
                report_.notRestored.push_back({shownPath, ec.message()});
                return;
            }
        }
        const Folder& into = writeParts.empty() ? target_ : writeFolder;
        FileFacts current;
        const std::error_code currentError = fs_.stat(into, name, current);
        // The same content as there now: nothing to bring back.
        if (!currentError && current.kind == from.facts.kind && current.size == from.facts.size &&
            current.modifiedSeconds == from.facts.modifiedSeconds &&
            current.modifiedNanoseconds == from.facts.modifiedNanoseconds)
            return;
        std::string dirPart;
        for (const std::string& p : writeParts)
            dirPart = Joined(dirPart, p);
        if (request_.place == RestorePlace::InPlace || IsGone(currentError) ||
            !besideRoot_.first.empty())
            inPlace(*readBase, name, from, into, dirPart, currentError ? nullptr : &current);
        else
            beside(*readBase, name, from, into, dirPart);
    }

    void beside(const Folder& read, const std::string& name, const Chosen& from, const Folder& into,
                const std::string& dirPart) {
        std::string written;
        int number = 0;
        const std::error_code ec = WriteFreeName(
            [&](int n) {
                CopyInto how;
                how.name = written = MarkedName(name, from.keptAt, n, false);
                how.neverReplace = true;
                return fs_.copyEntry(read, name, from.facts, into, how, nullptr).error;
            },
            number);
        if (ec)
            report_.notRestored.push_back(
                {Joined(targetRoot_, Joined(dirPart, name)), ec.message()});
        else
            report_.restored.push_back(Joined(targetRoot_, Joined(dirPart, written)));
    }

    void inPlace(const Folder& read, const std::string& name, const Chosen& from,
                 const Folder& into, const std::string& dirPart, const FileFacts* current) {
        const std::string shown = Joined(targetRoot_, Joined(dirPart, name));
        if (current) {
            if (current->kind != EntryKind::File && current->kind != EntryKind::Symlink) {
                report_.notRestored.push_back(
                    {shown, "something other than a file stands at its name; left as it is"});
                return;
            }
            // The file replaced is kept first, as a run keeps what it replaces. The source is
            // usually on another volume than the versions folder, so it is copied there.
            const Folder* keepIn = nullptr;
            std::error_code ec = keeper_.folderFor(dirPart, keepIn);
            if (!ec)
                ec = fs_.copyEntry(into, name, *current, *keepIn, {}, nullptr).error;
            if (ec) {
                report_.notRestored.push_back(
                    {shown, "its current content could not be kept as a version first, so it "
                            "was left as it is: " +
                                ec.message()});
                return;
            }
        }
        CopyInto how;
        how.target = current ? CopyTarget::Existing : CopyTarget::New;
        if (auto ec = fs_.copyEntry(read, name, from.facts, into, how, nullptr).error) {
            report_.notRestored.push_back({shown, ec.message()});
            return;
        }
        // With the version's own time the restored file would be older than the backup's
        // copy of the file it replaced, so no run would ever back it up again and the
        // backup would keep the content the user just turned away from. Dated now, it is
        // newer than that copy: the next run backs it up and keeps that copy as a version.
        if (current && from.facts.kind == EntryKind::File)
            fs_.setModifiedTime(into, name, std::int64_t(std::time(nullptr)), 0);
        report_.restored.push_back(shown);
    }

    FileSystem& fs_;
    const std::string& destination_;
    const RestoreRequest& request_;
    RestoreReport& report_;
    detail::VersionKeeper keeper_;
    std::string targetRoot_;
    Folder destinationRoot_, target_;
    std::map<std::string, Chosen> chosen_;
    bool isFolder_ = false;
    // A folder restored beside its current one: its path, and the marked path it goes to.
    std::pair<std::string, std::string> besideRoot_;
};

} // namespace

RestoreReport RestoreVersions(const std::string& source, const std::string& destination,
                              const RestoreRequest& request, FileSystem& fs) {
    RestoreReport report;
    Restorer(fs, source, destination, request, report).run();
    return report;
}

} // namespace FileSync
