#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

// The file-system layer the backup engine works through. Everything is addressed
// relative to an open folder, so a walk resolves each path component once and a
// folder renamed during a run cannot redirect writes elsewhere.
namespace FileSync {

enum class EntryKind : std::uint8_t { File, Folder, Symlink, Special };

struct Entry {
    std::string name;
    EntryKind kind;
};

// What one stat tells about a file, in the units the comparison uses.
struct FileFacts {
    EntryKind kind = EntryKind::File;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t accessedSeconds = 0;
    std::int64_t accessedNanoseconds = 0;
    std::uint64_t size = 0;
    std::uint32_t attributes = 0; // permission bits
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// An open folder; closes itself.
class Folder {
  public:
    Folder() = default;
    explicit Folder(int fd) : fd_(fd) {}
    ~Folder();
    Folder(Folder&& other) noexcept : fd_(other.release()) {}
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_ = -1;
};

// Called between the chunks of a long copy.
using CopyProgress = std::function<void(std::uint64_t bytesDone)>;

// Whether the destination already holds a file of that name the copy replaces.
enum class CopyTarget : std::uint8_t { New, Existing };

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // A folder the user named: a link there is followed, since the user chose it.
    virtual std::error_code openFolder(const std::string& path, Folder& out);
    // A folder inside `parent`; a link is never followed.
    virtual std::error_code openSubfolder(const Folder& parent, const std::string& name,
                                          Folder& out);
    // Every entry but "." and "..", in the order the file system lists them.
    virtual std::error_code listFolder(const Folder& folder, std::vector<Entry>& out);
    // Facts of the entry itself; a link is not followed.
    virtual std::error_code stat(const Folder& folder, const std::string& name, FileFacts& out);
    virtual std::error_code folderFacts(const Folder& folder, FileFacts& out);
    // Creates only the last component; `attributes` are the source folder's.
    virtual std::error_code makeFolder(const std::string& path, std::uint32_t attributes);
    virtual std::error_code makeSubfolder(const Folder& parent, const std::string& name,
                                          std::uint32_t attributes);
    // Copies a regular file or a link (as a link) to the same name in `dst`, so that the
    // name holds either its old content or the whole new one, with the source's times.
    // `facts` are the source's as listed; a source that no longer matches them when the
    // copy is done is not kept.
    virtual std::error_code copyEntry(const Folder& src, const std::string& name,
                                      const FileFacts& facts, const Folder& dst, CopyTarget target,
                                      const CopyProgress& progress);
    virtual std::error_code removeFile(const Folder& folder, const std::string& name);
};

FileSystem& HostFileSystem();

// Errors of the engine's own, beside the system's.
enum class SyncErrc {
    SourceChanged = 1,
    NotAFolder,
    InsideSource,
    NotAFile,
};
const std::error_category& SyncCategory();
std::error_code make_error_code(SyncErrc e);

// Temporary files of copies in progress. Their names have a fixed length whatever the
// file's name, and carry the writer's process id so that a later run can tell the
// leftovers of a killed run from a copy still being written.
bool IsTemporaryName(std::string_view name);
bool IsAbandonedTemporary(std::string_view name);

// Removes the temporary files of the copies this process has in progress. The window
// program calls it before it ends in the middle of a run.
void RemoveTemporaryFiles();

} // namespace FileSync

template <> struct std::is_error_code_enum<FileSync::SyncErrc> : std::true_type {};
