#pragma once

#include "engine/FileSync.h"

#include <string>

// What the status bar says after a backup run.

// "Complete." when everything that needed copying was copied, otherwise followed by how
// many items were not.
std::string StatusAfterRun(const FileSync::SyncReport& report);

// The items not copied with their reasons, one a line, the first `shown` of them and then
// how many more; empty when there are none.
std::string NotCopiedList(const FileSync::SyncReport& report, int shown = 30);
