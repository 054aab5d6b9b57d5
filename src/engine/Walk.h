#pragma once

#include "engine/CopyFile.h"
#include "engine/RunReport.h"
#include "engine/VersionFolders.h"

#include <optional>

#include <set>
#include <string>
#include <vector>

// One backup run: where it reports, what it must never write into, and which file systems
// it has written to and must flush before it ends.
namespace FileSync::detail {

// Windows also takes "/" as a separator.
inline std::string WithSeparator(std::string path) {
    if (path.empty() || (path.back() != '/' && path.back() != platform::kSeparator))
        path += platform::kSeparator;
    return path;
}

class Run {
  public:
    Run(platform::FileSystem& fs, SyncReport* report, platform::RunChannel& channel,
        const RunOptions& options, WalkJournal* journal = nullptr)
        : fs_(fs), report_(report, channel, options), options_(options), journal_(journal) {}

    // The whole backup of `source` into `destination`.
    void backup(const std::string& source, const std::string& destination);
    // A run cut short by an exception may leave the record half rewritten: the next run
    // walks everything.
    void abandonRecord();
    // The files directly in the two folders; false when they could not be compared.
    bool syncFiles(const std::string& source, const std::string& destination);

  private:
    // The top folders (TopFolders.cpp): whether the run may write where it was sent.
    // Whether `folder` is one of the folders above `path`.
    bool holds(const std::string& path, const platform::FileFacts& folder);
    // The volume of the nearest folder above `path` that is there; empty when none is.
    std::string volumeAbove(const std::string& path);
    void notConnected(const std::string& destination);

    // The walk (Walk.cpp).
    // The tree from the two top folders, open and found fit to write: with the journal's
    // record when it gives one, else in full.
    void walkTree(const std::string& source, const std::string& destination,
                  const platform::Folder& src, const platform::FileFacts& sourceFacts,
                  const Place& dst, const platform::FileFacts& dstFacts, bool fresh);
    // One source folder against its destination folder, then its subfolders, depth first.
    // `fresh`: the destination folder was just made by this run, so there is nothing in
    // it to compare against.
    // With a record, a folder in which nothing changed since the last run is not listed:
    // the walk only passes through it to the folders below that changed.
    void walk(const platform::Folder& src, const std::string& srcPath, const Place& dst, bool fresh,
              FolderRecord* record);
    // Enters the source subfolder `name` and its destination folder and walks them; false
    // (reported) when either cannot be had or must not be entered.
    bool descend(const platform::Folder& src, const std::string& srcPath, const Place& dst,
                 bool fresh, const std::string& name, FolderRecord* record);
    // A folder in which nothing changed: what the last walk reported of it stands, and
    // only the subfolders that changed are visited.
    void passThrough(FolderRecord& record, const platform::Folder& src, const std::string& srcPath,
                     const Place& dst);
    // Opens the destination folder for a source subfolder, making it when it is missing;
    // false (reported) when it cannot be had or must not be written.
    bool enterDestination(const Place& parent, bool parentFresh, const std::string& name,
                          const std::string& srcPath, std::uint32_t attributes,
                          platform::Folder& out, std::uint64_t& device, bool& fresh);
    // The files of one folder level: compared, then copied where the source is newer.
    // With a record, the files with more than one name are kept in it.
    void syncLevel(const platform::Folder& src, const std::vector<platform::Entry>& srcEntries,
                   const std::string& srcPath, const Place& dst,
                   const std::vector<platform::Entry>& dstEntries, FolderRecord* record = nullptr);
    // Whether a file of the record with more than one name, or its copy, is not as the last
    // comparison found it: written through another name, which this folder does not hear.
    bool linkedFilesChanged(const FolderRecord& record, const platform::Folder& src,
                            const platform::Folder& dst);
    // The files of a folder this run has just made: all copied, nothing compared.
    void copyAll(const platform::Folder& src, const std::vector<platform::Entry>& srcEntries,
                 const std::string& srcPath, const Place& dst);
    void copy(const platform::Folder& src, const std::string& name,
              const platform::FileFacts& listed, const Place& dst, platform::CopyTarget target,
              const std::string& srcPath);
    // The versions (TopFolders.cpp): kept from the destination's root, which is `root`.
    void beginVersions(const std::string& destination, const std::string& root);
    void endVersions(const std::string& destination);
    // The versions folder is neither backed up into nor walked: it is left out of the
    // destination root's entries, and a source root entry of its name is reported.
    void leaveOutVersions(const std::string& srcPath, const Place& dst,
                          std::vector<platform::Entry>& srcEntries,
                          std::vector<platform::Entry>* dstEntries);
    void flushIfWritten(const platform::Folder& folder, const std::string& path,
                        std::uint64_t device);

    bool isSourceRoot(const platform::FileFacts& f) const {
        return f.device == sourceDevice_ && f.inode == sourceInode_;
    }
    bool isDestinationRoot(const platform::FileFacts& f) const {
        return hasDestination_ && f.device == destinationDevice_ && f.inode == destinationInode_;
    }

    platform::FileSystem& fs_;
    RunReport report_;
    const RunOptions& options_;
    bool atRoot_ = true; // until the source folder itself has been listed
    std::uint64_t sourceDevice_ = 0, sourceInode_ = 0;
    bool hasDestination_ = false;
    std::uint64_t destinationDevice_ = 0, destinationInode_ = 0;
    std::set<std::uint64_t> written_; // file systems this run wrote to, not yet flushed
    WalkJournal* journal_;
    bool followsRecord_ = false;          // the journal gave this run its record
    std::optional<VersionKeeper> keeper_; // none in a dry run
    std::string destinationRoot_;         // with its separator, as Place::path has it
    std::int64_t runTime_ = 0;
};

} // namespace FileSync::detail
