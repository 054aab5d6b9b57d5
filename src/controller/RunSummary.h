#pragma once

#include "engine/FileSync.h"
#include "platform/RunChannel.h"

#include <cstdint>
#include <string>
#include <vector>

// What the status bar says after and during a backup run.

// A run failed when it left items not copied or could not do its job as a whole.
bool RunFailed(const FileSync::SyncReport& report);

// The short sentence for a cause that kept a run from its job; empty for none.
std::string ProblemText(FileSync::RunProblem problem);
// The same, naming the folder where the sentence needs it.
std::string ProblemText(const FileSync::SyncReport& report);

// "Complete." when everything that needed copying was copied; otherwise the cause, or how
// many items were not copied, or both.
std::string StatusAfterRun(const FileSync::SyncReport& report);

// The items not copied with their reasons, one a line, the first `shown` of them and then
// how many more; a cause with no item of its own comes first. Empty when the run did not
// fail.
std::string NotCopiedList(const FileSync::SyncReport& report, int shown = 30);
// Every item not copied with its reason, one a line in the same form, sorted by path; a
// cause with no item of its own comes first. Empty when the run did not fail.
std::vector<std::string> NotCopiedLines(const FileSync::SyncReport& report);

// "Backing up..." and how far the run has got.
std::string ProgressText(const platform::RunProgress& progress);
// The same for a run that goes on after Stop, naming Exit as the way to end it at once.
std::string FinishingText(const platform::RunProgress& progress);

// Why a timer armed with the minutes text `minutes` will never tick.
std::string NoRepeatText(const std::string& minutes);
