// Copying one file: its data into a temporary file marked for deletion, which takes the
// file's name only once it is whole, on the disk, and carries the source's times.
#include "platform/win32/HostState.h"
#include "platform/win32/TemporaryFile.h"

namespace platform::win32 {
namespace {

// Big enough to stream well, small enough that a pending Stop or Exit is seen within a
// fraction of a second even on a slow disk.
constexpr DWORD kBufferSize = 1u << 20;
constexpr std::uint64_t kProgressChunk = 8u << 20;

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
    std::uint64_t done = 0, sinceProgress = 0;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(in, bytes, kBufferSize, &read, nullptr)) {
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
                           const Folder& dst, const CopyProgress& progress) {
    std::wstring sourcePath, targetPath;
    if (auto ec = pathIn(src, name, sourcePath))
        return FailedCopy(CopyStep::ReadSource, ec);
    if (auto ec = pathIn(dst, name, targetPath))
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
    if (auto ec = checkTarget(dst, name, targetPath))
        return FailedCopy(CopyStep::NameDestination, ec);
    if (auto ec = nameCopy(temp, targetPath))
        return FailedCopy(CopyStep::NameDestination, ec);
    // Nothing but the copy stood under a name that did not hold (the check above reaches
    // what stands there): it is undone. A check that cannot be made leaves the copy be.
    if (!factsOfHandle(temp.get(), stored)) {
        const std::error_code ec = checkListed(dst, name, stored);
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
