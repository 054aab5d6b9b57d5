// What a volume can hold, asked of the volume itself: letter case and times.
#include "platform/win32/HostState.h"
#include "platform/win32/TemporaryFile.h"
#include "platform/win32/WideText.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

using win32::factsOfHandle;
using win32::fileTime;
using win32::Handle;
using win32::handleOf;
using win32::kShareAll;
using win32::pathOf;
using win32::TemporaryFile;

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
    return host_->volumeTimeLimits(facts.device, [&]() -> std::optional<TimeLimits> {
        // Ask the volume itself, on a scratch file (FAT keeps even seconds from 1980 to
        // 2107). No time before 1601 can be written at all.
        const auto path = pathOf(folder);
        if (!path)
            return std::nullopt;
        TemporaryFile probe(*host_, *path);
        if (probe.create())
            return std::nullopt;
        constexpr std::int64_t kEarly = -11'644'473'600 + 366 * 86'400; // 1602
        return ProbeTimeLimits(
            [&](std::int64_t seconds) -> std::optional<std::int64_t> {
                const FILETIME time = fileTime(seconds, 0);
                FileFacts back;
                if (!SetFileTime(probe.get(), nullptr, &time, &time) ||
                    factsOfHandle(probe.get(), back))
                    return std::nullopt;
                return back.modifiedSeconds;
            },
            kEarly);
    });
}

std::string FileSystem::volumeOf(const Folder& folder) {
    // The volume's GUID name follows the disk to any drive letter; a volume the mount
    // manager does not know (a network share, say) is told by its serial number.
    if (const auto path = pathOf(folder)) {
        wchar_t root[MAX_PATH + 1], name[64];
        if (GetVolumePathNameW(path->c_str(), root, MAX_PATH + 1) &&
            GetVolumeNameForVolumeMountPointW(root, name, 64))
            return "guid:" + win32::Utf8(name);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handleOf(folder), &info))
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "serial:%08lx",
                  static_cast<unsigned long>(info.dwVolumeSerialNumber));
    return text;
}

std::vector<std::string> FileSystem::mountPointsOf(const std::string& volume) {
    constexpr std::string_view kGuid = "guid:";
    if (!volume.starts_with(kGuid))
        return {};
    const std::wstring name = win32::Wide(volume.substr(kGuid.size()));
    std::wstring paths(1024, L'\0');
    DWORD length = 0;
    if (name.empty() ||
        !GetVolumePathNamesForVolumeNameW(name.c_str(), paths.data(), DWORD(paths.size()), &length))
        return {};
    // A list of paths, each ended by a NUL, the list by another.
    std::vector<std::string> found;
    for (const wchar_t* p = paths.c_str(); *p; p += std::wcslen(p) + 1)
        found.push_back(win32::Utf8(p));
    return found;
}

std::error_code FileSystem::flush(const Folder& /*folder*/) {
    // Each copy is flushed before it takes its name; nothing else is left to write.
    return {};
}

} // namespace platform
