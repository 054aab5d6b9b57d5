#pragma once

#include "engine/FileSync.h"
#include "engine/Versions.h"

#include <cstdint>
#include <string>

// What the window says about kept versions: the alarm after a run that replaced many files,
// the question before a restore replaces files, and what a restore did.
namespace controller {

// The last name of a folder path: "Documents" for "/home/me/Documents/"; the path itself
// when it has no name of its own ("/", "C:\").
std::string FolderName(const std::string& path);

// "Many files changed at once: 1,234 files replaced in Documents. Their earlier versions
// are kept."
std::string MassChangeText(const FileSync::SyncReport& report, const std::string& source);

// The stored "keepVersionsDays": a whole number of days from 0 (for ever) up; anything
// else, the empty text included, gives the default.
int KeepVersionsDays(const std::string& stored);

// A run's time as the restore window shows it, in local time: "2026-12-17 20:05:31".
std::string VersionTimeText(std::int64_t keptAt);

// What a restore in place is about to do, for the user to confirm: `what` is the item's
// path below the source ("" for the whole tree), `folder` whether it is a folder.
std::string ConfirmInPlaceText(const std::string& source, const std::string& what, bool folder,
                               std::int64_t keptAt);

// What a restore did: the files written, then each one that failed with its reason.
std::string RestoredText(const FileSync::RestoreReport& report, FileSync::RestorePlace place);

} // namespace controller
