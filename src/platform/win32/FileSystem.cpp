// The file-system layer on the system's own wide-character calls. Folders are open
// handles; a name inside one is reached through the path the system gives for the handle
// (GetFinalPathNameByHandleW), in the \\?\ form, so paths of any length work and a folder
// renamed during a run is followed as the handle follows it.
#include "platform/FileSystem.h"

#include "platform/TemporaryName.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WinError.h"

#include <windows.h>

#include <winioctl.h>
#include <winternl.h>

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <random>

namespace FileSync {
namespace {

using platform::win32::LastWindowsError;
using platform::win32::NameUtf8;
using platform::win32::WideName;
using platform::win32::WindowsError;

// The attribute bits a copy carries and the comparison looks at.
constexpr DWORD kCopiedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                    FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
// Big enough to stream well, small enough that a pending Stop or Exit is seen within a
// fraction of a second even on a slow disk.
constexpr DWORD kBufferSize = 1u << 20;
constexpr std::uint64_t kProgressChunk = 8u << 20;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// 100-nanosecond steps between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDifference = 116444736000000000LL;
constexpr std::int64_t kTicksPerSecond = 10000000;

HANDLE handleOf(const Folder& folder) {
    return reinterpret_cast<HANDLE>(folder.handle());
}

class Handle {
  public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (valid())
            CloseHandle(handle_);
        handle_ = handle;
    }
    // Closing is where some network file systems report a failed write.
    std::error_code close() {
        const HANDLE handle = release();
        return CloseHandle(handle) ? std::error_code{} : LastWindowsError();
    }

  private:
    HANDLE handle_;
};

std::int64_t ticksOf(const FILETIME& time) {
    return std::int64_t((std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

FILETIME fileTime(std::int64_t seconds, std::int64_t nanoseconds) {
    const std::int64_t ticks = seconds * kTicksPerSecond + nanoseconds / 100 + kEpochDifference;
    FILETIME time;
    time.dwLowDateTime = DWORD(std::uint64_t(ticks) & 0xFFFFFFFFu);
    time.dwHighDateTime = DWORD(std::uint64_t(ticks) >> 32);
    return time;
}

// Whole seconds since 1970 rounded down, and the nanoseconds past them.
void splitTime(const FILETIME& time, std::int64_t& seconds, std::int64_t& nanoseconds) {
    const std::int64_t ticks = ticksOf(time) - kEpochDifference;
    seconds = ticks / kTicksPerSecond;
    std::int64_t rest = ticks % kTicksPerSecond;
    if (rest < 0) {
        rest += kTicksPerSecond;
        --seconds;
    }
    nanoseconds = rest * 100;
}

// Links and junctions stand for another place; other reparse points (cloud placeholders,
// deduplicated files) are the files and folders they look like.
bool isNameSurrogate(DWORD attributes, DWORD tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag);
}

EntryKind kindOf(DWORD attributes, DWORD tag) {
    if (isNameSurrogate(attributes, tag))
        return EntryKind::Symlink;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::File;
}

std::error_code factsOfHandle(HANDLE handle, FileFacts& out) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return LastWindowsError();
    DWORD tag = 0;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        FILE_ATTRIBUTE_TAG_INFO tagInfo{};
        if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tagInfo, sizeof tagInfo))
            tag = tagInfo.ReparseTag;
        else
            tag = IO_REPARSE_TAG_SYMLINK; // unknown: never followed
    }
    out = FileFacts{};
    out.kind = kindOf(info.dwFileAttributes, tag);
    splitTime(info.ftLastWriteTime, out.modifiedSeconds, out.modifiedNanoseconds);
    splitTime(info.ftLastAccessTime, out.accessedSeconds, out.accessedNanoseconds);
    out.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    out.attributes = info.dwFileAttributes & kCopiedAttributes;
    out.device = info.dwVolumeSerialNumber;
    out.inode = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return {};
}

// The \\?\ form of a path the user gave: absolute, and free of the 260-character limit.
std::wstring longPath(const std::wstring& path) {
    if (path.rfind(L"\\\\?\\", 0) == 0)
        return path;
    DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return path;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return path;
    full.resize(length);
    if (full.rfind(L"\\\\.\\", 0) == 0)
        return full; // a device path: not a folder, and opening it will say so
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// The system's own name of the object: "\??\C:\..." or "\Device\...", both reachable
// in the \\?\ form.
std::optional<std::wstring> objectPath(HANDLE handle) {
    std::vector<char> buffer(sizeof(UNICODE_STRING) + 65536);
    ULONG returned = 0;
    if (NtQueryObject(handle, OBJECT_INFORMATION_CLASS(1) /* ObjectNameInformation */,
                      buffer.data(), ULONG(buffer.size()), &returned) != 0)
        return std::nullopt;
    const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
    std::wstring path(name->Buffer, name->Length / sizeof(wchar_t));
    if (path.rfind(L"\\??\\", 0) == 0)
        return L"\\\\?\\" + path.substr(4);
    return L"\\\\?\\GLOBALROOT" + path;
}

// Where the folder is now, in the \\?\ form.
std::optional<std::wstring> pathOf(const Folder& folder) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handleOf(folder), path.data(),
                                                       DWORD(path.size()), VOLUME_NAME_DOS);
        // Wine gives up on paths longer than MAX_PATH; the object's own name serves.
        if (length == 0 && GetLastError() == ERROR_MORE_DATA)
            return objectPath(handleOf(folder));
        if (length == 0)
            return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

// "\\?\C:" and "\\?\UNC\server\share", without a closing separator.
bool isRoot(const std::wstring& path) {
    if (path.size() == 6 && path[5] == L':')
        return true;
    const std::wstring unc = L"\\\\?\\UNC\\";
    return path.rfind(unc, 0) == 0 &&
           std::count(path.begin() + std::ptrdiff_t(unc.size()), path.end(), L'\\') <= 1;
}

std::wstring join(const std::wstring& folder, const std::wstring& name) {
    if (!folder.empty() && folder.back() == L'\\')
        return folder + name;
    return folder + L'\\' + name;
}

// A name as the system can take it: one path component, and text it can hold.
std::optional<std::wstring> componentName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("\\/\0", 3)) != std::string::npos)
        return std::nullopt;
    std::wstring wide = WideName(name);
    if (wide.empty())
        return std::nullopt;
    return wide;
}

std::error_code pathIn(const Folder& folder, const std::string& name, std::wstring& out) {
    const auto component = componentName(name);
    if (!component)
        return WindowsError(ERROR_INVALID_NAME);
    const auto folderPath = pathOf(folder);
    if (!folderPath)
        return LastWindowsError();
    out = join(*folderPath, *component);
    return {};
}

std::error_code openDirectory(const std::wstring& path, bool followLinks, Folder& out) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (!followLinks)
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    Handle handle(CreateFileW(path.c_str(),
                              FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll,
                              nullptr, OPEN_EXISTING, flags, nullptr));
    if (!handle.valid())
        return LastWindowsError();
    FileFacts facts;
    if (auto ec = factsOfHandle(handle.get(), facts))
        return ec;
    if (facts.kind == EntryKind::Symlink)
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    if (facts.kind != EntryKind::Folder)
        return std::make_error_code(std::errc::not_a_directory);
    out = Folder(reinterpret_cast<NativeHandle>(handle.release()));
    return {};
}

std::error_code makeDirectory(const std::wstring& path, std::uint32_t attributes) {
    if (!CreateDirectoryW(path.c_str(), nullptr))
        return LastWindowsError();
    // A new folder is writable whatever the source's bits: read-only means nothing for
    // folders to the system, and the shell reads it as "customised", so it is left off.
    const DWORD carried = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (carried)
        SetFileAttributesW(path.c_str(), carried);
    return {};
}

CopyResult failed(CopyStep step, std::error_code ec) {
    CopyResult r;
    r.error = ec;
    r.step = step;
    return r;
}

FILETIME processStart() {
    FILETIME creation{}, exit{}, kernel{}, user{};
    GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user);
    return creation;
}

std::uint64_t bootTicks() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // Rounded to a minute: the two readings this is made of drift by a few milliseconds.
    const std::int64_t boot = ticksOf(now) - std::int64_t(GetTickCount64()) * 10000;
    return std::uint64_t(boot / (60 * kTicksPerSecond));
}

} // namespace

TemporaryOwner CurrentTemporaryOwner() {
    TemporaryOwner o;
    wchar_t name[256] = {};
    DWORD length = DWORD(std::size(name));
    if (GetComputerNameExW(ComputerNamePhysicalDnsFullyQualified, name, &length))
        o.machine = HashIdentity(platform::win32::Utf8(std::wstring(name, length)));
    o.boot = HashIdentity(std::to_string(bootTicks()));
    o.process = GetCurrentProcessId();
    o.start = std::uint64_t(ticksOf(processStart()));
    return o;
}

// The host object's own state: what outlives one call lives here, not in globals, so each
// object (a test's wrapper, say) keeps its own copies in progress.
struct FileSystem::HostState {
    // Copies in progress: their temporary files are held open, without sharing, by the
    // handle here, so that Exit in the middle of one can have it removed and a run of
    // another process can tell it from a leftover.
    struct InFlight {
        HANDLE file;
        std::wstring path;
        bool removed = false; // the program is ending: the copy must not take its name
    };
    std::list<InFlight> inFlight;
    TemporaryOwner owner = CurrentTemporaryOwner();
    std::mt19937 random{std::random_device{}()};
    std::unique_ptr<char[]> buffer;
    std::map<std::uint64_t, TimeLimits> timeLimits; // by volume serial number

    std::string newTemporaryName() { return MakeTemporaryName(owner, std::uint32_t(random())); }
};

namespace {

// A temporary file in the destination folder, marked for deletion until it is named: a
// run that is killed leaves nothing behind on the volumes that honour the mark, and the
// next run removes it from those that do not.
class TemporaryFile {
  public:
    TemporaryFile(FileSystem::HostState& host, const std::wstring& folder)
        : host_(host), path_(join(folder, WideName(host.newTemporaryName()))) {}
    ~TemporaryFile() {
        if (!file_.valid())
            return;
        if (!named_) {
            // Read-only would keep it; it is ours to remove.
            FILE_BASIC_INFO basic{};
            basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
            SetFileInformationByHandle(file_.get(), FileBasicInfo, &basic, sizeof basic);
            markForDeletion(true);
        }
        file_.reset();
        if (!named_)
            DeleteFileW(path_.c_str());
        host_.inFlight.erase(entry_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // `pending`: marked for deletion from the start. A probe that must be found by name
    // is not, as a file pending deletion cannot be opened again.
    std::error_code create(DWORD flags = 0, bool pending = true) {
        // Hidden while it exists, so that Explorer does not show a half-made copy a run
        // cut short may leave; the copy takes the source's attributes before its name.
        file_.reset(CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | flags, nullptr));
        if (!file_.valid())
            return LastWindowsError();
        host_.inFlight.push_back({file_.get(), path_, false});
        entry_ = std::prev(host_.inFlight.end());
        if (pending)
            markForDeletion(true);
        return {};
    }

    HANDLE get() const { return file_.get(); }
    const std::wstring& path() const { return path_; }

    // Gives the open file the name `target` in its folder, replacing a file there.
    std::error_code nameAs(const std::wstring& target) {
        if (entry_->removed)
            return WindowsError(ERROR_FILE_NOT_FOUND);
        if (!markForDeletion(false))
            return LastWindowsError();
        const std::size_t bytes = sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t);
        std::vector<char> storage(bytes);
        auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
        rename->ReplaceIfExists = TRUE;
        rename->RootDirectory = nullptr;
        rename->FileNameLength = DWORD(target.size() * sizeof(wchar_t));
        std::copy(target.begin(), target.end(), rename->FileName);
        if (!SetFileInformationByHandle(file_.get(), FileRenameInfo, rename, DWORD(bytes))) {
            const std::error_code ec = LastWindowsError();
            markForDeletion(true);
            return ec;
        }
        named_ = true;
        path_ = target;
        return {};
    }

    std::error_code close() { return file_.close(); }

  private:
    bool markForDeletion(bool remove) {
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = remove;
        return SetFileInformationByHandle(file_.get(), FileDispositionInfo, &disposition,
                                          sizeof disposition);
    }

    FileSystem::HostState& host_;
    std::wstring path_;
    Handle file_;
    std::list<FileSystem::HostState::InFlight>::iterator entry_;
    bool named_ = false;
};

struct SourceState {
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO basic;
};

std::error_code readState(HANDLE file, SourceState& out) {
    if (!GetFileInformationByHandle(file, &out.info) ||
        !GetFileInformationByHandleEx(file, FileBasicInfo, &out.basic, sizeof out.basic))
        return LastWindowsError();
    return {};
}

bool unchangedSince(const SourceState& before, const SourceState& now) {
    return before.info.nFileSizeHigh == now.info.nFileSizeHigh &&
           before.info.nFileSizeLow == now.info.nFileSizeLow &&
           before.info.nFileIndexHigh == now.info.nFileIndexHigh &&
           before.info.nFileIndexLow == now.info.nFileIndexLow &&
           before.basic.LastWriteTime.QuadPart == now.basic.LastWriteTime.QuadPart &&
           before.basic.ChangeTime.QuadPart == now.basic.ChangeTime.QuadPart;
}

std::error_code copyData(FileSystem::HostState& host, HANDLE in, HANDLE out, std::uint64_t size,
                         const CopyProgress& progress, CopyStep& step) {
    if (!host.buffer)
        host.buffer.reset(new char[kBufferSize]);
    std::uint64_t done = 0, sinceProgress = 0;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(in, host.buffer.get(), kBufferSize, &read, nullptr)) {
            step = CopyStep::ReadSource;
            return LastWindowsError();
        }
        if (read == 0)
            return {}; // the end, or the source shrank: the check after the copy tells
        for (DWORD written = 0; written < read;) {
            DWORD n = 0;
            if (!WriteFile(out, host.buffer.get() + written, read - written, &n, nullptr)) {
                step = CopyStep::WriteDestination;
                return LastWindowsError();
            }
            written += n;
        }
        done += read;
        sinceProgress += read;
        if (sinceProgress >= kProgressChunk && done < size && progress) {
            sinceProgress = 0;
            progress(done);
        }
    }
}

// Replaces whatever `target` holds with the finished copy. A read-only file in the way is
// replaced too, since the copy carries the source's attributes anyway; when even that
// fails, the file keeps its attributes and the failure is reported.
std::error_code nameCopy(TemporaryFile& temp, const std::wstring& target) {
    std::error_code ec = temp.nameAs(target);
    if (!ec || ec != std::errc::permission_denied)
        return ec;
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ec;
    if (!SetFileAttributesW(target.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY)))
        return ec;
    if (std::error_code again = temp.nameAs(target)) {
        SetFileAttributesW(target.c_str(), attributes);
        return again;
    }
    return {};
}

CopyResult copyRegularFile(FileSystem::HostState& host, const Folder& src, const std::string& name,
                           const Folder& dst, const CopyProgress& progress) {
    std::wstring sourcePath, targetPath;
    if (auto ec = pathIn(src, name, sourcePath))
        return failed(CopyStep::ReadSource, ec);
    if (auto ec = pathIn(dst, name, targetPath))
        return failed(CopyStep::NameDestination, ec);
    const auto folder = pathOf(dst);
    if (!folder)
        return failed(CopyStep::WriteDestination, LastWindowsError());

    // Other programs may go on reading and writing it; a file another program holds
    // without sharing fails here with a sharing violation and is reported.
    Handle in(CreateFileW(sourcePath.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in.valid())
        return failed(CopyStep::ReadSource, LastWindowsError());
    // The copy is checked against the file as it is when its copy begins.
    SourceState before{};
    if (auto ec = readState(in.get(), before))
        return failed(CopyStep::ReadSource, ec);
    CopyResult result;
    if (auto ec = factsOfHandle(in.get(), result.source))
        return failed(CopyStep::ReadSource, ec);
    if (result.source.kind != EntryKind::File)
        return failed(CopyStep::ReadSource, SyncErrc::NotAFile);
    const FileFacts& facts = result.source;

    TemporaryFile temp(host, *folder);
    if (auto ec = temp.create(FILE_FLAG_SEQUENTIAL_SCAN))
        return failed(CopyStep::WriteDestination, ec);
    CopyStep failedStep = CopyStep::ReadSource;
    if (auto ec = copyData(host, in.get(), temp.get(), facts.size, progress, failedStep))
        return failed(failedStep, ec);

    SourceState after{};
    if (auto ec = readState(in.get(), after))
        return failed(CopyStep::ReadSource, ec);
    if (!unchangedSince(before, after))
        return failed(CopyStep::ReadSource, SyncErrc::SourceChanged);

    // Times and attributes go on the open handle, so nothing else can touch the copy in
    // between. Without the source's time the copy would look newer than its source and
    // never be brought up to date again: that is a failed copy, not a finished one.
    FILE_BASIC_INFO basic{};
    basic.LastAccessTime.QuadPart = before.basic.LastAccessTime.QuadPart;
    basic.LastWriteTime.QuadPart = before.basic.LastWriteTime.QuadPart;
    basic.FileAttributes = facts.attributes ? DWORD(facts.attributes) : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(temp.get(), FileBasicInfo, &basic, sizeof basic))
        return failed(CopyStep::WriteDestination, LastWindowsError());
    // On the disk before it takes the name, so a power cut leaves the old copy or the whole
    // new one, never a name over data that was not written yet.
    if (!FlushFileBuffers(temp.get()))
        return failed(CopyStep::WriteDestination, LastWindowsError());
    FileFacts stored;
    result.storedModifiedSeconds =
        factsOfHandle(temp.get(), stored) ? facts.modifiedSeconds : stored.modifiedSeconds;
    if (auto ec = nameCopy(temp, targetPath))
        return failed(CopyStep::NameDestination, ec);
    if (auto ec = temp.close())
        return failed(CopyStep::WriteDestination, ec);
    return result;
}

} // namespace

Folder::~Folder() {
    if (handle_ != kNoHandle)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (handle_ != kNoHandle)
            CloseHandle(reinterpret_cast<HANDLE>(handle_));
        handle_ = other.release();
    }
    return *this;
}

FileSystem::FileSystem() : host_(std::make_unique<HostState>()) {}
FileSystem::~FileSystem() = default;

std::error_code FileSystem::openFolder(const std::string& path, Folder& out) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::make_error_code(std::errc::no_such_file_or_directory);
    const std::wstring wide = platform::win32::Wide(path);
    if (wide.empty())
        return WindowsError(ERROR_INVALID_NAME);
    return openDirectory(longPath(wide), true, out);
}

std::error_code FileSystem::openSubfolder(const Folder& parent, const std::string& name,
                                          Folder& out) {
    std::wstring path;
    if (auto ec = pathIn(parent, name, path))
        return ec;
    return openDirectory(path, false, out);
}

std::error_code FileSystem::openParent(const Folder& folder, Folder& out) {
    const auto found = pathOf(folder);
    if (!found)
        return LastWindowsError();
    std::wstring path = *found;
    while (path.size() > 4 && path.back() == L'\\')
        path.pop_back();
    if (isRoot(path))
        return std::make_error_code(std::errc::no_such_file_or_directory);
    std::wstring parent = path.substr(0, path.find_last_of(L'\\'));
    if (isRoot(parent))
        parent += L'\\';
    return openDirectory(parent, true, out);
}

std::error_code FileSystem::listFolder(const Folder& folder, std::vector<Entry>& out) {
    out.clear();
    const auto path = pathOf(folder);
    if (!path)
        return LastWindowsError();
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(join(*path, L"*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? std::error_code{} : WindowsError(error);
    }
    std::error_code ec;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        out.push_back({NameUtf8(name), kindOf(data.dwFileAttributes, data.dwReserved0)});
    } while (FindNextFileW(find, &data));
    if (GetLastError() != ERROR_NO_MORE_FILES)
        ec = LastWindowsError();
    FindClose(find);
    return ec;
}

std::error_code FileSystem::stat(const Folder& folder, const std::string& name, FileFacts& out) {
    std::wstring path;
    if (auto ec = pathIn(folder, name, path))
        return ec;
    Handle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.valid())
        return LastWindowsError();
    return factsOfHandle(handle.get(), out);
}

std::error_code FileSystem::folderFacts(const Folder& folder, FileFacts& out) {
    return factsOfHandle(handleOf(folder), out);
}

std::error_code FileSystem::makeFolder(const std::string& path, std::uint32_t attributes) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::make_error_code(std::errc::no_such_file_or_directory);
    const std::wstring wide = platform::win32::Wide(path);
    if (wide.empty())
        return WindowsError(ERROR_INVALID_NAME);
    return makeDirectory(longPath(wide), attributes);
}

std::error_code FileSystem::makeSubfolder(const Folder& parent, const std::string& name,
                                          std::uint32_t attributes) {
    std::wstring path;
    if (auto ec = pathIn(parent, name, path))
        return ec;
    return makeDirectory(path, attributes);
}

CopyResult FileSystem::copyEntry(const Folder& src, const std::string& name,
                                 const FileFacts& listed, const Folder& dst, CopyTarget /*target*/,
                                 const CopyProgress& progress) {
    switch (listed.kind) {
    case EntryKind::File:
        return copyRegularFile(*host_, src, name, dst, progress);
    case EntryKind::Symlink:
        // Links and junctions are never followed. Making one needs a privilege ordinary
        // users lack (links) or points back into the source (junctions hold absolute
        // paths), so they are reported rather than copied.
        return failed(CopyStep::WriteDestination, SyncErrc::LinksUnsupported);
    default:
        return failed(CopyStep::ReadSource, SyncErrc::NotAFile);
    }
}

std::error_code FileSystem::removeFile(const Folder& folder, const std::string& name) {
    std::wstring path;
    if (auto ec = pathIn(folder, name, path))
        return ec;
    if (DeleteFileW(path.c_str()))
        return {};
    std::error_code ec = LastWindowsError();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY))) {
        if (DeleteFileW(path.c_str()))
            return {};
        ec = LastWindowsError();
        SetFileAttributesW(path.c_str(), attributes);
    }
    return ec;
}

bool FileSystem::foldsNames(const Folder& folder) {
    // Make a file and look it up in another letter case: only a folding folder finds it.
    const auto path = pathOf(folder);
    if (!path)
        return true;
    TemporaryFile probe(*host_, *path);
    if (probe.create(0, false))
        return true; // most Windows volumes fold; assuming so never merges two names
    std::wstring other = probe.path();
    const std::size_t slash = other.find_last_of(L'\\');
    std::transform(other.begin() + std::ptrdiff_t(slash), other.end(),
                   other.begin() + std::ptrdiff_t(slash),
                   [](wchar_t c) { return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c; });
    Handle found(CreateFileW(other.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!found.valid())
        return false;
    FileFacts made, seen;
    return !factsOfHandle(probe.get(), made) && !factsOfHandle(found.get(), seen) &&
           made.device == seen.device && made.inode == seen.inode;
}

TimeLimits FileSystem::timeLimits(const Folder& folder) {
    FileFacts facts;
    if (factsOfHandle(handleOf(folder), facts))
        return {};
    if (auto it = host_->timeLimits.find(facts.device); it != host_->timeLimits.end())
        return it->second;
    // Ask the volume itself: store an odd second and times far off on a scratch file, and
    // read back what it kept (FAT keeps even seconds from 1980 to 2107).
    TimeLimits limits;
    const auto path = pathOf(folder);
    if (!path)
        return limits;
    TemporaryFile probe(*host_, *path);
    if (probe.create())
        return limits; // not cached: a later folder may be writable
    auto keeps = [&](std::int64_t seconds) -> std::optional<std::int64_t> {
        const FILETIME time = fileTime(seconds, 0);
        FileFacts back;
        if (!SetFileTime(probe.get(), nullptr, &time, &time) || factsOfHandle(probe.get(), back))
            return std::nullopt;
        return back.modifiedSeconds;
    };
    constexpr std::int64_t kOdd = 1'234'567'891; // 2009, an odd second in any range
    if (auto back = keeps(kOdd); back && *back != kOdd)
        limits.resolutionSeconds = std::max<std::int64_t>(2, std::llabs(*back - kOdd) + 1);
    constexpr std::int64_t kFar = std::int64_t(1) << 33; // 2242
    if (auto back = keeps(kFar); back && *back < kFar)
        limits.latest = *back;
    constexpr std::int64_t kEarly = -11'644'473'600 + 366 * 86'400; // 1602
    if (auto back = keeps(kEarly); back && *back > kEarly)
        limits.earliest = *back;
    host_->timeLimits.emplace(facts.device, limits);
    return limits;
}

std::error_code FileSystem::flush(const Folder& /*folder*/) {
    // Each copy is flushed before it takes its name; nothing else is left to write.
    return {};
}

bool FileSystem::isAbandonedTemporary(const Folder& folder, const std::string& name) {
    if (!IsTemporaryName(name))
        return false;
    std::wstring path;
    if (pathIn(folder, name, path))
        return false;
    // A copy in progress holds its file open without sharing, here or in any other process
    // or on any other machine of a share: whoever can open it alone, its writer is gone.
    Handle handle(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.valid())
        return false;
    FileFacts facts;
    return !factsOfHandle(handle.get(), facts) && facts.kind == EntryKind::File;
}

void FileSystem::removeTemporaryFiles() {
    // The files are held open; marked for deletion, they go when the process ends.
    for (HostState::InFlight& c : host_->inFlight) {
        c.removed = true;
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        SetFileInformationByHandle(c.file, FileDispositionInfo, &disposition, sizeof disposition);
    }
}

FileSystem& HostFileSystem() {
    static FileSystem host;
    return host;
}

} // namespace FileSync
