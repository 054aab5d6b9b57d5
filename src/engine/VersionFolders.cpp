/*
 * Names, parses and opens the folders where a run keeps the files it replaces. RunFolderName turns
 * a run's time into a local-time name, and RunFolderTime reads such a name back. PathParts and
 * OpenChain split a relative path and open or make each folder in turn. VersionKeeper::folderFor
 * makes the versions folder and this run's folder on its first call through makeRunFolder, returns
 * a remembered failure at once after that, and reuses the last subfolder it opened while the same
 * relative path keeps being asked for.
 */
#include "engine/VersionFolders.h"

#include "engine/SyncError.h"
#include "engine/Versions.h"
#include "platform/LocalTime.h"

#include <charconv>
#include <cstdio>

namespace FileSync::detail {

using namespace platform;

namespace {

// Runs in one second beyond this many are not told apart: the destination is refusing
// something, and the run says so.
constexpr int kRunsPerSecond = 1000;

// Fails and leaves `out` untouched when the span runs past the text or holds a non-digit, so
// from_chars only ever sees plain digits and never a sign or a space.
bool readNumber(std::string_view text, std::size_t at, std::size_t digits, int& out) {
    if (at + digits > text.size())
        return false;
    for (std::size_t i = at; i < at + digits; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    std::from_chars(text.data() + at, text.data() + at + digits, out);
    return true;
}

} // namespace

std::string RunFolderName(std::int64_t at, int number) {
    std::tm local{};
    char text[64];
    // On a failed conversion the zeroed tm still prints a fixed name, "1900-01-00 00.00.00".
    if (!ToLocalTime(at, local))
        local = std::tm{};
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d.%02d.%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string name = text;
    // Number 1 adds no suffix, which is why RunFolderTime accepts a suffix only from 2 on.
    if (number > 1)
        name += " (" + std::to_string(number) + ")";
    return name;
}

std::optional<std::int64_t> RunFolderTime(std::string_view name) {
    // "YYYY-MM-DD HH.MM.SS", then nothing or " (N)" with N from 2 on.
    constexpr std::size_t kLength = 19;
    if (name.size() < kLength)
        return std::nullopt;
    static constexpr std::string_view kForm = "0000-00-00 00.00.00";
    // Each position must hold a digit exactly where the form has '0', and the form's own character
    // everywhere else.
    for (std::size_t i = 0; i < kLength; ++i)
        if ((kForm[i] == '0') != (name[i] >= '0' && name[i] <= '9') ||
            (kForm[i] != '0' && name[i] != kForm[i]))
            return std::nullopt;
    if (name.size() > kLength) {
        const std::string_view rest = name.substr(kLength);
        // A leading '0' is refused so that " (02)" is not a second spelling of " (2)"; a size of
        // at least 4 demands one digit.
        if (rest.size() < 4 || !rest.starts_with(" (") || !rest.ends_with(")") || rest[2] == '0')
            return std::nullopt;
        int number = 0;
        // For " (12)", rest has size 5, so 2 digits are read from index 2; an overflowing number
        // leaves it 0 and is refused.
        if (!readNumber(rest, 2, rest.size() - 3, number) || number < 2)
            return std::nullopt;
    }
    std::tm local{};
    // The results go unchecked, because the loop above has already proved every one of these
    // positions is a digit.
    readNumber(name, 0, 4, local.tm_year);
    readNumber(name, 5, 2, local.tm_mon);
    readNumber(name, 8, 2, local.tm_mday);
    readNumber(name, 11, 2, local.tm_hour);
    readNumber(name, 14, 2, local.tm_min);
    readNumber(name, 17, 2, local.tm_sec);
    // Only per-field ranges are checked here; tm_sec 60 lets a leap second through.
    if (local.tm_mon < 1 || local.tm_mon > 12 || local.tm_mday < 1 || local.tm_mday > 31 ||
        local.tm_hour > 23 || local.tm_min > 59 || local.tm_sec > 60)
        return std::nullopt;
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    std::int64_t seconds = 0;
    if (!FromLocalTime(local, seconds))
        return std::nullopt;
    return seconds;
}

std::vector<std::string> PathParts(std::string_view relative) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from < relative.size()) {
        std::size_t end =
            relative.find_first_of(std::string_view("/\\", kSeparator == '/' ? 1 : 2), from);
        if (end == std::string_view::npos)
            end = relative.size();
        if (end > from)
            parts.emplace_back(relative.substr(from, end - from));
        from = end + 1;
    }
    return parts;
}

std::error_code OpenChain(FileSystem& fs, const Folder& base, const std::vector<std::string>& parts,
                          bool make, std::uint32_t attributes, Folder& out) {
    const Folder* at = &base;
    Folder opened;
    for (const std::string& part : parts) {
        Folder next;
        std::error_code ec = fs.openSubfolder(*at, part, next);
        // A folder is made only when the open found it missing; file_exists after the make means
        // another run made it, so it is opened.
        if (ec && make && IsGone(ec)) {
            ec = fs.makeSubfolder(*at, part, attributes);
            if (!ec || ec == std::errc::file_exists)
                ec = fs.openSubfolder(*at, part, next);
        }
        if (ec)
            return ec;
        opened = std::move(next);
        at = &opened;
    }
    // With no parts, invalid_argument is returned and `out` is left untouched, never set to a copy
    // of `base`.
    if (parts.empty())
        return std::make_error_code(std::errc::invalid_argument);
    out = std::move(opened);
    return {};
}

std::error_code VersionKeeper::makeRunFolder() {
    Folder destination, versions;
    if (auto ec = fs_.openFolder(destination_, destination))
        return ec;
    if (auto ec = OpenChain(fs_, destination, {std::string(kVersionsFolderName)}, true,
                            kPrivateFolderAttributes, versions))
        return ec;
    // Made, not opened: a folder of that name already there is another run's.
    for (int number = 1; number <= kRunsPerSecond; ++number) {
        const std::string name = RunFolderName(runTime_, number);
        std::error_code ec = fs_.makeSubfolder(versions, name, kPrivateFolderAttributes);
        // A taken name moves on to the next suffix; after kRunsPerSecond tries, file_exists is
        // returned.
        if (ec == std::errc::file_exists)
            continue;
        if (!ec)
            ec = fs_.openSubfolder(versions, name, run_);
        if (ec)
            return ec;
        std::string root = destination_;
        if (root.empty() || (root.back() != '/' && root.back() != kSeparator))
            root += kSeparator;
        runFolderPath_ = root + std::string(kVersionsFolderName) + kSeparator + name;
        return {};
    }
    return std::make_error_code(std::errc::file_exists);
}

std::error_code VersionKeeper::folderFor(const std::string& relative, const Folder*& out) {
    if (!run_.isOpen()) {
        if (runFolderError_)
            return runFolderError_;
        // The first failure is stored, so every later call returns it without touching the
        // destination.
        if ((runFolderError_ = makeRunFolder()))
            return runFolderError_;
    }
    if (relative.empty()) {
        out = &run_;
        return {};
    }
    if (!last_.isOpen() || lastRelative_ != relative) {
        // Cleared first: OpenChain assigns `last_` only on success, so after a failure the cache
        // is closed and the next call tries again.
        last_ = Folder();
        if (auto ec =
                OpenChain(fs_, run_, PathParts(relative), true, kPrivateFolderAttributes, last_))
            return ec;
        lastRelative_ = relative;
    }
    out = &last_;
    return {};
}

} // namespace FileSync::detail
