// Whose temporary file is this: the identity this process writes into its temporary
// names, and the proof that the writer of a leftover is gone.
#include "platform/win32/HostState.h"
#include "platform/win32/TemporaryFile.h"
#include "platform/win32/WideText.h"

#include <string>

namespace platform {
namespace {

using win32::kTicksPerSecond;
using win32::ticksOf;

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
        o.machine = HashIdentity(win32::Utf8(std::wstring(name, length)));
    o.boot = HashIdentity(std::to_string(bootTicks()));
    o.process = GetCurrentProcessId();
    o.start = std::uint64_t(ticksOf(processStart()));
    return o;
}

bool FileSystem::isAbandonedTemporary(const Folder& folder, const std::string& name) {
    if (!IsTemporaryName(name))
        return false;
    std::wstring path;
    if (win32::pathIn(folder, name, path))
        return false;
    // A copy in progress holds its file open without sharing, here or in any other process
    // or on any other machine of a share: whoever can open it alone, its writer is gone.
    win32::Handle handle(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.valid())
        return false;
    FileFacts facts;
    if (win32::factsOfHandle(handle.get(), facts) || facts.kind != EntryKind::File)
        return false;
    if (facts.attributes & FILE_ATTRIBUTE_TEMPORARY)
        return true;
    // No copy keeps the temporary attribute: on a volume that keeps it, a file without it
    // is a copy of a user's file of that name, whose source may be gone. Where the volume
    // drops it (Wine's), nothing tells the two apart but the writer.
    auto [known, added] = host_->keepsTemporaryAttribute.try_emplace(facts.device, false);
    if (added) {
        if (const auto here = win32::pathOf(folder)) {
            win32::TemporaryFile probe(*host_, *here);
            FileFacts made;
            known->second = !probe.create(0, false) && !win32::factsOfHandle(probe.get(), made) &&
                            (made.attributes & FILE_ATTRIBUTE_TEMPORARY);
        }
    }
    return !known->second;
}

void FileSystem::removeTemporaryFiles() {
    // The files are held open; marked for deletion, they go when the process ends.
    for (win32::InFlight& c : host_->inFlight) {
        c.removed = true;
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        SetFileInformationByHandle(c.file, FileDispositionInfo, &disposition, sizeof disposition);
    }
}

} // namespace platform
