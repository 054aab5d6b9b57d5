// The Windows file-system layer on the system's own wide-character calls. Folders are open
// handles, listed through the handle itself; a name inside one is reached from the path the
// folder was opened by, in the \\?\ form, so paths of any length and names Win32 does not
// spell ("d.", "sp ") work, and what opens is checked to be what the listing named.
// Copying, the temporary file, the volume probes and the leftovers of other runs each have
// a file of their own.
#include "platform/FileSystem.h"

#include "platform/win32/HostState.h"
#include "platform/win32/WideText.h"

#include <winioctl.h>

namespace platform::win32 {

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
    out.links = info.nNumberOfLinks;
    return {};
}

// The \\?\ form of a path the user gave: absolute, and free of the 260-character limit.
} // namespace platform::win32

namespace platform {
namespace {

using win32::checkListed;
using win32::factsOfHandle;
using win32::Handle;
using win32::handleOf;
using win32::isRoot;
using win32::kindOf;
using win32::kShareAll;
using win32::LastWindowsError;
using win32::longPath;
using win32::NameUtf8;
using win32::pathIn;
using win32::pathOf;
using win32::WindowsError;

// Opens the folder at `path`; with `parent`, only the entry `name` that `parent` lists.
std::error_code openDirectory(const std::wstring& path, bool followLinks, Folder& out,
                              const Folder* parent = nullptr, const std::string& name = {}) {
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
    if (parent)
        if (auto ec = checkListed(*parent, name, facts))
            return ec;
    win32::rememberFolder(handle.get(), path, facts.device);
    out = Folder(reinterpret_cast<NativeHandle>(handle.release()));
    return {};
}

std::error_code makeDirectory(const std::wstring& path, std::uint32_t attributes,
                              const Folder* parent = nullptr, const std::string& name = {}) {
    if (!CreateDirectoryW(path.c_str(), nullptr))
        return LastWindowsError();
    if (parent) {
        // A volume that cannot hold the name makes the folder under another one ("d" for
        // "d."): that folder is not what was asked for, and nobody else's yet.
        Folder made;
        if (auto ec = openDirectory(path, false, made, parent, name)) {
            made = Folder();
            if (ec == std::errc::invalid_argument)
                RemoveDirectoryW(path.c_str());
            return ec;
        }
    }
    // A new folder is writable whatever the source's bits: read-only means nothing for
    // folders to the system, and the shell reads it as "customised", so it is left off.
    const DWORD carried = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (carried)
        SetFileAttributesW(path.c_str(), carried);
    return {};
}

} // namespace

void CloseFolderHandle(NativeHandle handle) {
    win32::forgetFolder(reinterpret_cast<HANDLE>(handle));
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

FileSystem::FileSystem() : host_(std::make_unique<HostState>()) {}
FileSystem::~FileSystem() = default;

std::error_code FileSystem::openFolder(const std::string& path, Folder& out) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::make_error_code(std::errc::no_such_file_or_directory);
    const std::wstring wide = win32::Wide(path);
    if (wide.empty())
        return WindowsError(ERROR_INVALID_NAME);
    return openDirectory(longPath(wide), true, out);
}

std::error_code FileSystem::openSubfolder(const Folder& parent, const std::string& name,
                                          Folder& out) {
    std::wstring path;
    if (auto ec = pathIn(parent, name, path))
        return ec;
    return openDirectory(path, false, out, &parent, name);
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
    // Through the handle, so the folder listed is the one opened, whatever its path does.
    win32::FileIdentities identities;
    std::vector<std::uint64_t> buffer(8192);
    for (auto request = FileIdBothDirectoryRestartInfo;; request = FileIdBothDirectoryInfo) {
        if (!GetFileInformationByHandleEx(handleOf(folder), request, buffer.data(),
                                          DWORD(buffer.size() * sizeof buffer[0]))) {
            const DWORD error = GetLastError();
            if (error != ERROR_NO_MORE_FILES && error != ERROR_FILE_NOT_FOUND)
                return WindowsError(error);
            break;
        }
        const auto* bytes = reinterpret_cast<const char*>(buffer.data());
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
            const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                // A reparse point's tag stands where other entries give the size of their
                // extended attributes.
                out.push_back({NameUtf8(name), kindOf(entry->FileAttributes, entry->EaSize)});
                identities.insert_or_assign(out.back().name, std::uint64_t(entry->FileId.QuadPart));
            }
            if (entry->NextEntryOffset == 0)
                break;
            bytes += entry->NextEntryOffset;
        }
    }
    win32::rememberListing(handleOf(folder), std::move(identities));
    return {};
}

std::error_code FileSystem::stat(const Folder& folder, const std::string& name, FileFacts& out) {
    std::wstring path;
    if (auto ec = pathIn(folder, name, path))
        return ec;
    Handle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.valid())
        return LastWindowsError();
    if (auto ec = factsOfHandle(handle.get(), out))
        return ec;
    return checkListed(folder, name, out);
}

std::error_code FileSystem::folderFacts(const Folder& folder, FileFacts& out) {
    return factsOfHandle(handleOf(folder), out);
}

std::error_code FileSystem::makeFolder(const std::string& path, std::uint32_t attributes) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::make_error_code(std::errc::no_such_file_or_directory);
    const std::wstring wide = win32::Wide(path);
    if (wide.empty())
        return WindowsError(ERROR_INVALID_NAME);
    return makeDirectory(longPath(wide), attributes);
}

std::error_code FileSystem::makeSubfolder(const Folder& parent, const std::string& name,
                                          std::uint32_t attributes) {
    std::wstring path;
    if (auto ec = pathIn(parent, name, path))
        return ec;
    return makeDirectory(path, attributes, &parent, name);
}

CopyResult FileSystem::copyEntry(const Folder& src, const std::string& name,
                                 const FileFacts& listed, const Folder& dst, const CopyInto& into,
                                 const CopyProgress& progress) {
    switch (listed.kind) {
    case EntryKind::File:
        return win32::copyRegularFile(*host_, src, name, dst, into, progress);
    case EntryKind::Symlink:
        // Links and junctions are never followed. Making one needs a privilege ordinary
        // users lack (links) or points back into the source (junctions hold absolute
        // paths), so they are reported rather than copied.
        return FailedCopy(CopyStep::WriteDestination, CopyErrc::LinksUnsupported);
    default:
        return FailedCopy(CopyStep::ReadSource, CopyErrc::NotAFile);
    }
}

std::error_code FileSystem::checkReadable(const Folder& folder, const std::string& name) {
    std::wstring path;
    if (auto ec = pathIn(folder, name, path))
        return ec;
    // Opened as a copy opens it, so a file another program holds without sharing says so.
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return file.valid() ? std::error_code() : LastWindowsError();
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

std::error_code FileSystem::removeFolder(const Folder& parent, const std::string& name) {
    std::wstring path;
    if (auto ec = pathIn(parent, name, path))
        return ec;
    // A junction or a folder link is removed as the link; what it points to is untouched.
    if (!RemoveDirectoryW(path.c_str()))
        return LastWindowsError();
    return {};
}

std::error_code FileSystem::setModifiedTime(const Folder& folder, const std::string& name,
                                            std::int64_t seconds, std::int64_t nanoseconds) {
    std::wstring path;
    if (auto ec = pathIn(folder, name, path))
        return ec;
    Handle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid())
        return LastWindowsError();
    const FILETIME modified = win32::fileTime(seconds, nanoseconds);
    if (!SetFileTime(file.get(), nullptr, nullptr, &modified))
        return LastWindowsError();
    return {};
}

// A copy's security descriptor is inherited from its destination folder, which the user
// chose; of the source's permissions only the read-only attribute is carried, and a change
// of it at the source reaches the copy without a copy.
std::error_code FileSystem::matchAccess(const Folder& folder, const std::string& name,
                                        const FileFacts& source) {
    std::wstring path;
    if (auto ec = pathIn(folder, name, path))
        return ec;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return LastWindowsError();
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        return {};
    const DWORD readOnly = DWORD(source.attributes) & FILE_ATTRIBUTE_READONLY;
    if ((attributes & FILE_ATTRIBUTE_READONLY) == readOnly)
        return {};
    DWORD wanted = (attributes & ~DWORD(FILE_ATTRIBUTE_READONLY)) | readOnly;
    if (!SetFileAttributesW(path.c_str(), wanted ? wanted : FILE_ATTRIBUTE_NORMAL))
        return LastWindowsError();
    return {};
}

// A folder's read-only attribute tells Explorer to look for its customisation, not who may
// write into it: it is left as the destination has it.
std::error_code FileSystem::matchFolderAccess(const Folder&, const FileFacts&) {
    return {};
}

// Folders made in the destination inherit its security descriptor, and whose a folder is
// is not asked here: the destination's own permissions decide who may replace one.
bool FileSystem::mayWriteInto(const Folder&, bool) {
    return true;
}

FileSystem& HostFileSystem() {
    static FileSystem host;
    return host;
}

} // namespace platform
