#pragma once

#include "platform/FileSystem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The folders versions are kept in: the versions folder at the destination's root, one
// folder per run in it, named by the run's local time, and below that the destination's
// own folders, made only as a run keeps a file in them.
namespace FileSync::detail {

// "2026-12-17 20.05.31" for the run at `at` (local time), " (2)" and on added for the
// second and later runs of one second.
std::string RunFolderName(std::int64_t at, int number = 1);

// The time a run folder's name stands for; nothing for a name of any other form.
std::optional<std::int64_t> RunFolderTime(std::string_view name);

// `relative`'s folders, one by one: "a/b/" is "a", "b".
std::vector<std::string> PathParts(std::string_view relative);

// Opens the chain of folders `parts` below `base`, never following a link; with `make`,
// the missing ones are made with `attributes`.
std::error_code OpenChain(platform::FileSystem& fs, const platform::Folder& base,
                          const std::vector<std::string>& parts, bool make,
                          std::uint32_t attributes, platform::Folder& out);

// The folders one run keeps versions in, made the first time they are asked for: the
// versions folder when it is missing, this run's folder (a name no other run holds), and
// the folders below it.
class VersionKeeper {
  public:
    VersionKeeper(platform::FileSystem& fs, std::string destination, std::int64_t runTime)
        : fs_(fs), destination_(std::move(destination)), runTime_(runTime) {}

    // The folder in this run's folder for the destination folder `relative` ("a/b/", empty
    // for the destination's root).
    std::error_code folderFor(const std::string& relative, const platform::Folder*& out);
    // This run's folder by its full path; empty until it is made.
    const std::string& runFolderPath() const { return runFolderPath_; }

  private:
    std::error_code makeRunFolder();

    platform::FileSystem& fs_;
    std::string destination_;
    std::int64_t runTime_;
    platform::Folder run_;
    std::string runFolderPath_;
    // Once the run's folder could not be made, no file of this run is replaced: asked again
    // for each of them, the destination would be asked the same in vain.
    std::error_code runFolderError_;
    // The folder last asked for: a run replaces the files of one folder one after another.
    std::string lastRelative_;
    platform::Folder last_;
};

} // namespace FileSync::detail
