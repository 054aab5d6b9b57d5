// Copying one file: its data into a temporary file marked for deletion, which takes the
// file's name only once it is whole, on the disk, and carries the source's times.
#include "platform/CopyPace.h"
#include "platform/win32/HostState.h"
#include "platform/win32/TemporaryFile.h"

namespace platform::win32 {
namespace {

// The most one read takes: big enough to stream well. How much each read asks for is
// paced by time (CopyPace), so that a pending Stop or Exit, and the window's events, are
// seen within a fraction of a second on a slow disk too.
constexpr DWORD kBufferSize = 1u << 20;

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
    char* const bytes = host.copyBuffer(kBufferSize);
    CopyPace pace(kBufferSize);
    std::uint64_t done = 0;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(in, bytes, DWORD(pace.next()), &read, nullptr)) {
            step = CopyStep::ReadSource;
            return LastWindowsError();
        }
        if (read == 0)
            return {}; // the end, or the source shrank: the check after the copy tells
        for (DWORD written = 0; written < read;) {
            DWORD n = 0;
            if (!WriteFile(out, bytes + written, read - written, &n, nullptr)) {
                step = CopyStep::WriteDestination;
                return LastWindowsError();
            }
            written += n;
        }
        done += read;
        if (pace.moved(read) && done < size && progress)
            progress(done);
    }
}

// Replaces whatever `target` holds with the finished copy. A read-only file in the way is
// replaced too, since the copy carries the source's attributes anyway; when even that
// fails, the file keeps its attributes and the failure is reported.
std::error_code nameCopy(TemporaryFile& temp, const std::wstring& target, bool neverReplace) {
    std::error_code ec = temp.nameAs(target, neverReplace);
    if (!ec || ec != std::errc::permission_denied || neverReplace)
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

// Keeps the file standing at `target` before a copy takes its name, as `into` asks: a
// second name in the keeping folder (a hard link, NTFS), or the file itself moved there
// (FAT, exFAT). At every moment it is under one name or the other.
std::error_code keepReplaced(const std::string& name, const std::wstring& target,
                             const CopyInto& into, bool& kept, std::wstring& linked,
                             std::wstring& moved, DWORD& attributes) {
    kept = false;
    if (!into.keepReplaced || into.neverReplace)
        return {};
    const DWORD standing = GetFileAttributesW(target.c_str());
    if (standing == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? std::error_code()
                                                                              : WindowsError(error);
    }
    // A folder is no earlier version of a file: the copy fails to take its place as before.
    if ((standing & FILE_ATTRIBUTE_DIRECTORY) && !(standing & FILE_ATTRIBUTE_REPARSE_POINT))
        return {};
    attributes = standing;
    const Folder* keepIn = nullptr;
    if (auto ec = into.keepReplaced(keepIn))
        return ec;
    std::wstring keepPath;
    if (auto ec = pathIn(*keepIn, name, keepPath))
        return ec;
    if (CreateHardLinkW(keepPath.c_str(), target.c_str(), nullptr)) {
        kept = true;
        linked = keepPath;
        return {};
    }
    const DWORD linkError = GetLastError();
    if (linkError == ERROR_ALREADY_EXISTS || linkError == ERROR_FILE_EXISTS)
        return WindowsError(linkError);
    // No replacing flag: a version already there is never overwritten.
    if (!MoveFileExW(target.c_str(), keepPath.c_str(), 0))
        return LastWindowsError();
    kept = true;
    moved = keepPath;
    return {};
}

// Whether the entry that `target` reaches, when there is one, is the one `dst` lists as
// `name`. A volume that cannot hold the name reaches another entry by it ("f" for "f."),
// whose copy the rename would replace.
std::error_code checkTarget(const Folder& dst, const std::string& name,
                            const std::wstring& target) {
    Handle existing(
        CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!existing.valid())
        return {}; // nothing there, or nothing to open: the rename says what it finds
    FileFacts facts;
    if (auto ec = factsOfHandle(existing.get(), facts))
        return ec;
    return checkListed(dst, name, facts);
}

} // namespace

CopyResult copyRegularFile(FileSystem::HostState& host, const Folder& src, const std::string& name,
                           const Folder& dst, const CopyInto& into, const CopyProgress& progress) {
    const std::string& targetName = into.name.empty() ? name : into.name;
    std::wstring sourcePath, targetPath;
    if (auto ec = pathIn(src, name, sourcePath))
        return FailedCopy(CopyStep::ReadSource, ec);
    if (auto ec = pathIn(dst, targetName, targetPath))
        return FailedCopy(CopyStep::NameDestination, ec);
    const auto folder = pathOf(dst);
    if (!folder)
        return FailedCopy(CopyStep::WriteDestination, LastWindowsError());

    // Other programs may go on reading and writing it; a file another program holds
    // without sharing fails here with a sharing violation and is reported.
    Handle in(CreateFileW(sourcePath.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in.valid())
        return FailedCopy(CopyStep::ReadSource, LastWindowsError());
    // The copy is checked against the file as it is when its copy begins.
    SourceState before{};
    if (auto ec = readState(in.get(), before))
        return FailedCopy(CopyStep::ReadSource, ec);
    CopyResult result;
    if (auto ec = factsOfHandle(in.get(), result.source))
        return FailedCopy(CopyStep::ReadSource, ec);
    if (result.source.kind != EntryKind::File)
        return FailedCopy(CopyStep::ReadSource, CopyErrc::NotAFile);
    if (auto ec = checkListed(src, name, result.source))
        return FailedCopy(CopyStep::ReadSource, ec);
    const FileFacts& facts = result.source;

    TemporaryFile temp(host, *folder);
    if (auto ec = temp.create(FILE_FLAG_SEQUENTIAL_SCAN))
        return FailedCopy(CopyStep::WriteDestination, ec);
    CopyStep failedStep = CopyStep::ReadSource;
    if (auto ec = copyData(host, in.get(), temp.get(), facts.size, progress, failedStep))
        return FailedCopy(failedStep, ec);

    SourceState after{};
    if (auto ec = readState(in.get(), after))
        return FailedCopy(CopyStep::ReadSource, ec);
    if (!unchangedSince(before, after))
        return FailedCopy(CopyStep::ReadSource, CopyErrc::SourceChanged);

    // Times and attributes go on the open handle, so nothing else can touch the copy in
    // between. Without the source's time the copy would look newer than its source and
    // never be brought up to date again: that is a failed copy, not a finished one.
    FILE_BASIC_INFO basic{};
    basic.LastAccessTime.QuadPart = before.basic.LastAccessTime.QuadPart;
    basic.LastWriteTime.QuadPart = before.basic.LastWriteTime.QuadPart;
    const DWORD attributes = DWORD(facts.attributes) & ~DWORD(FILE_ATTRIBUTE_TEMPORARY);
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(temp.get(), FileBasicInfo, &basic, sizeof basic))
        return FailedCopy(CopyStep::WriteDestination, LastWindowsError());
    // On the disk before it takes the name, so a power cut leaves the old copy or the whole
    // new one, never a name over data that was not written yet.
    if (!FlushFileBuffers(temp.get()))
        return FailedCopy(CopyStep::WriteDestination, LastWindowsError());
    FileFacts stored;
    result.storedModifiedSeconds =
        factsOfHandle(temp.get(), stored) ? facts.modifiedSeconds : stored.modifiedSeconds;
    if (auto ec = checkTarget(dst, targetName, targetPath))
        return FailedCopy(CopyStep::NameDestination, ec);
    std::wstring linked, moved;
    DWORD keptAttributes = 0;
    if (auto ec = keepReplaced(targetName, targetPath, into, result.keptReplaced, linked, moved,
                               keptAttributes))
        return FailedCopy(CopyStep::KeepReplaced, ec);
    if (auto ec = nameCopy(temp, targetPath, into.neverReplace)) {
        // The file it would have replaced stands as it was, and needs no version. Where
        // that cannot be undone, the version stays: nothing is lost.
        if (!linked.empty() && !(keptAttributes & FILE_ATTRIBUTE_READONLY))
            DeleteFileW(linked.c_str());
        else if (!moved.empty())
            MoveFileExW(moved.c_str(), targetPath.c_str(), 0);
        result.keptReplaced = false;
        return FailedCopy(CopyStep::NameDestination, ec);
    }
    // A read-only file is renamed over with its read-only bit cleared; its second name in
    // the versions folder shares its attributes, and gets them back.
    if (!linked.empty() && (keptAttributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(linked.c_str(), keptAttributes);
    // Nothing but the copy stood under a name that did not hold (the check above reaches
    // what stands there): it is undone. A check that cannot be made leaves the copy be.
    if (!factsOfHandle(temp.get(), stored)) {
        const std::error_code ec = checkListed(dst, targetName, stored);
        if (ec == WindowsError(ERROR_INVALID_NAME)) {
            temp.unname();
            return FailedCopy(CopyStep::NameDestination, ec);
        }
    }
    if (auto ec = temp.close())
        return FailedCopy(CopyStep::WriteDestination, ec);
    return result;
}

} // namespace platform::win32
