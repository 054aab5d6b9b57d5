#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

// The file-system layer the backup engine works through. Everything is addressed
// relative to an open folder, so a walk resolves each path component once and a
// folder renamed during a run cannot redirect writes elsewhere. The host's own
// implementation is chosen by the build (Linux or Win32); tests derive from it to
// inject failures a real file system cannot be made to produce.
namespace platform {

// Unknown: the listing gave no type and the entry's facts could not be read either, so
// it can be neither copied nor left out quietly.
enum class EntryKind : std::uint8_t { File, Folder, Symlink, Special, Unknown };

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
    std::uint32_t attributes = 0; // permission bits on POSIX, attribute bits on Windows
    std::uint64_t device = 0;     // with `inode`, the file's identity on this host
    std::uint64_t inode = 0;
    std::uint32_t owner = 0; // the owning user and group on POSIX; 0 on Windows
    std::uint32_t group = 0;
    // Names the file has; a change made through another of them is not heard of in this
    // name's folder.
    std::uint32_t links = 1;
};

// The separator the host writes paths with.
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// The attributes of a folder only the program looks into: hidden on Windows, the owner's
// alone on POSIX.
#ifdef _WIN32
inline constexpr std::uint32_t kPrivateFolderAttributes = 0x2; // FILE_ATTRIBUTE_HIDDEN
#else
inline constexpr std::uint32_t kPrivateFolderAttributes = 0700;
#endif

// The host's handle of an open folder: a descriptor on POSIX, a HANDLE on Windows.
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle kNoHandle = -1;

// An open folder; closes itself.
class Folder {
  public:
    Folder() = default;
    explicit Folder(NativeHandle handle) : handle_(handle) {}
    ~Folder();
    Folder(Folder&& other) noexcept : handle_(other.release()) {}
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    NativeHandle handle() const { return handle_; }
    bool isOpen() const { return handle_ != kNoHandle; }
    NativeHandle release() { return std::exchange(handle_, kNoHandle); }

  private:
    NativeHandle handle_ = kNoHandle;
};

// Called between the chunks of a long copy.
using CopyProgress = std::function<void(std::uint64_t bytesDone)>;

// Whether the destination already holds a file of that name the copy replaces.
enum class CopyTarget : std::uint8_t { New, Existing };

// Where a copy failed, so that a report can name the side that failed.
enum class CopyStep : std::uint8_t {
    ReadSource,       // opening or reading the source, or the source changed
    WriteDestination, // making or writing the copy in the destination folder
    NameDestination,  // giving the finished copy its name in the destination
    KeepReplaced,     // keeping the file the copy replaces (it was left as it was)
};

// Gives the folder a replaced file is kept in; asked only once a copy is whole and a file
// stands at its name, so a copy that fails, or replaces nothing, makes no such folder.
using KeepFolder = std::function<std::error_code(const Folder*& out)>;

// How a finished copy takes its place in the destination folder.
struct CopyInto {
    CopyTarget target = CopyTarget::New;
    // The copy's name there; empty: the source's name.
    std::string name = {};
    // Where the file the copy replaces is kept, under the same name, before the copy takes
    // that name: a second name (hard link) where the volume has them, else the file itself
    // moved there (it must be on the same volume). Empty: the file is simply replaced.
    KeepFolder keepReplaced = {};
    // A file standing at the name is never replaced: the copy fails with file_exists.
    bool neverReplace = false;
};

struct CopyResult {
    std::error_code error;
    CopyStep step = CopyStep::ReadSource;
    // The source as it was when the copy began: the facts the copy carries.
    FileFacts source;
    // The modification time the destination kept, read back from the copy.
    std::int64_t storedModifiedSeconds = 0;
    // The copy replaced a file, and that file was kept (CopyInto::keepReplaced).
    bool keptReplaced = false;
};

// What a destination keeps of a modification time: its step, and the range it can hold.
// Times it cannot hold are stored rounded or clamped, and must not count as changes.
struct TimeLimits {
    std::int64_t resolutionSeconds = 1;
    std::int64_t earliest = std::numeric_limits<std::int64_t>::min();
    std::int64_t latest = std::numeric_limits<std::int64_t>::max();
};

class FileSystem {
  public:
    FileSystem();
    virtual ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // A folder the user named: a link there is followed, since the user chose it.
    virtual std::error_code openFolder(const std::string& path, Folder& out);
    // A folder inside `parent`; a link is never followed.
    virtual std::error_code openSubfolder(const Folder& parent, const std::string& name,
                                          Folder& out);
    // The folder that holds `folder`; fails at the root of the file system.
    virtual std::error_code openParent(const Folder& folder, Folder& out);
    // Every entry but "." and "..", in the order the file system lists them.
    virtual std::error_code listFolder(const Folder& folder, std::vector<Entry>& out);
    // Facts of the entry itself; a link is not followed.
    virtual std::error_code stat(const Folder& folder, const std::string& name, FileFacts& out);
    virtual std::error_code folderFacts(const Folder& folder, FileFacts& out);
    // Creates only the last component; `attributes` are the source folder's. Where others
    // could read what is written into it before it is filled, it is made private, and
    // matchFolderAccess gives it its own permissions once it is.
    virtual std::error_code makeFolder(const std::string& path, std::uint32_t attributes);
    virtual std::error_code makeSubfolder(const Folder& parent, const std::string& name,
                                          std::uint32_t attributes);
    // Copies a regular file or a link (as a link) into `dst` (by default under its own
    // name), so that the name holds either its old content or the whole new one, with the
    // source's times; the file it replaces is kept first when `into` asks for it. A source
    // that changes while it is copied is not kept (CopyErrc::SourceChanged).
    virtual CopyResult copyEntry(const Folder& src, const std::string& name,
                                 const FileFacts& listed, const Folder& dst, const CopyInto& into,
                                 const CopyProgress& progress);
    // Removes a file or a link (never what it points to).
    virtual std::error_code removeFile(const Folder& folder, const std::string& name);
    // Gives the copy `name` in `folder` the permissions and group of `source` without
    // copying anything: the source's group where the user may give it, else the group's
    // permissions are taken away rather than handed to another group. A copy is never
    // made readable by more users than its source.
    virtual std::error_code matchAccess(const Folder& folder, const std::string& name,
                                        const FileFacts& source);
    // The same for a folder's copy; its owner keeps the right to write into it, or the next
    // run could not bring its files up to date. Nothing is changed where nothing differs.
    virtual std::error_code matchFolderAccess(const Folder& folder, const FileFacts& source);
    // Whether copies may be written into `folder`: the user's own or root's, or, when it
    // was there before this run, one that others outside its owner and group cannot write
    // to. A folder the run has just made must be its own (or root's): another user may have
    // put his in its place.
    virtual bool mayWriteInto(const Folder& folder, bool madeByThisRun);
    // Removes an empty folder inside `parent`; a link of that name is not followed.
    virtual std::error_code removeFolder(const Folder& parent, const std::string& name);
    // Sets the modification time of the file `name` (not of a link's target).
    virtual std::error_code setModifiedTime(const Folder& folder, const std::string& name,
                                            std::int64_t seconds, std::int64_t nanoseconds);
    // Whether the file or link `name` in `folder` can be read now, as a copy would read it;
    // nothing is changed.
    virtual std::error_code checkReadable(const Folder& folder, const std::string& name);

    // Whether names that differ only in letter case are one entry in `folder`.
    virtual bool foldsNames(const Folder& folder);
    // What the file system of `folder` keeps of modification times.
    virtual TimeLimits timeLimits(const Folder& folder);
    // Which volume `folder` lives on, the same text for the same disk when it comes back
    // (unplugged and plugged in again, or mounted anew) and another for any other volume;
    // empty when the host cannot tell.
    virtual std::string volumeOf(const Folder& folder);
    // Where the volume named by volumeOf is mounted now: its roots ("F:\\") and folders;
    // none when it is not, or when the host cannot tell (Linux does not follow disks).
    virtual std::vector<std::string> mountPointsOf(const std::string& volume);
    // Puts everything written to the file system of `folder` on its disk.
    virtual std::error_code flush(const Folder& folder);
    // A temporary file in `folder` that a copy of this program left and that no copy in
    // progress, here or in any other process, can still be writing.
    virtual bool isAbandonedTemporary(const Folder& folder, const std::string& name);

    // Removes the temporary files of the copies this object has in progress. The programs
    // call it on the host's object before they end in the middle of a run.
    void removeTemporaryFiles();

    struct HostState;

  private:
    std::unique_ptr<HostState> host_;
};

FileSystem& HostFileSystem();

// Why a copy failed where the system's own errors do not say.
enum class CopyErrc {
    SourceChanged = 1,
    NotAFile,
    LinksUnsupported,
};
const std::error_category& CopyCategory();
std::error_code make_error_code(CopyErrc e);

// Whether `name` has the exact form of this program's temporary files. Their names have
// a fixed length whatever the file's name, and carry what proves whose they are.
bool IsTemporaryName(std::string_view name);

// The host's copies in progress (see FileSystem::removeTemporaryFiles).
void RemoveTemporaryFiles();

// `name` as a case-insensitive volume compares it: two names with the same folded form
// are one entry there.
std::string FoldName(std::string_view name);

} // namespace platform

template <> struct std::is_error_code_enum<platform::CopyErrc> : std::true_type {};
