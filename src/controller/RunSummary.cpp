#include "controller/RunSummary.h"

#include "platform/AmountText.h"
#include "platform/PrintableText.h"

#include <algorithm>
#include <cstdio>

using FileSync::RunProblem;

namespace {

// Causes found before anything was tried: the items they list are the folders themselves,
// not worth counting beside the cause.
bool stopsTheRun(RunProblem problem) {
    switch (problem) {
    case RunProblem::SourceMissing:
    case RunProblem::SourceUnreadable:
    case RunProblem::DestinationMissing:
    case RunProblem::DestinationUnusable:
    case RunProblem::DestinationNotConnected:
    case RunProblem::SameFolder:
    case RunProblem::SourceInsideDestination:
        return true;
    default:
        return false;
    }
}

std::string itemsNotCopied(std::size_t count) {
    return count == 1 ? "1 item not copied." : platform::CountText(count) + " items not copied.";
}

} // namespace

bool RunFailed(const FileSync::SyncReport& report) {
    // A destination inside the source is left out of the walk on purpose, and the rest is
    // backed up: the user hears of it, but the backup did its job.
    return !report.notCopied.empty() || (report.problem != RunProblem::None &&
                                         report.problem != RunProblem::DestinationInsideSource);
}

std::string ProblemText(RunProblem problem) {
    switch (problem) {
    case RunProblem::None:
        return {};
    case RunProblem::SourceMissing:
        return "Source folder not found.";
    case RunProblem::SourceUnreadable:
        return "Source folder cannot be read.";
    case RunProblem::DestinationMissing:
        return "Destination folder not found.";
    case RunProblem::DestinationNotConnected:
        return "The backup disk is not connected.";
    case RunProblem::DestinationUnusable:
        return "Destination folder cannot be used.";
    case RunProblem::DestinationReadOnly:
        return "Destination is read-only.";
    case RunProblem::DestinationFull:
        return "Destination is full.";
    case RunProblem::SameFolder:
        return "Source and destination are the same folder.";
    case RunProblem::DestinationInsideSource:
        return "Destination folder is inside the source folder and was left out.";
    case RunProblem::SourceInsideDestination:
        return "Source folder is inside the destination folder: nothing was copied.";
    }
    return {};
}

std::string ProblemText(const FileSync::SyncReport& report) {
    if (report.problem == RunProblem::DestinationNotConnected && !report.problemFolder.empty())
        return FileSync::DiskNotConnectedText(platform::Printable(report.problemFolder));
    return ProblemText(report.problem);
}

std::string StatusAfterRun(const FileSync::SyncReport& report) {
    const std::size_t failed = report.notCopied.size();
    // "Complete." is said of a run that copied everything it had to, and of nothing else.
    if (report.problem == RunProblem::None)
        return failed == 0 ? "Complete." : itemsNotCopied(failed);
    if (report.problem == RunProblem::DestinationInsideSource && failed == 0)
        return "Complete. " + ProblemText(report);
    std::string text = ProblemText(report);
    if (failed > 0 && !stopsTheRun(report.problem))
        text += " " + itemsNotCopied(failed);
    return text;
}

std::vector<std::string> NotCopiedLines(const FileSync::SyncReport& report) {
    std::vector<std::string> lines;
    if (RunFailed(report) && report.problem != RunProblem::None && report.notCopied.empty())
        lines.push_back(ProblemText(report));
    std::vector<const FileSync::NotCopied*> items;
    items.reserve(report.notCopied.size());
    for (const FileSync::NotCopied& item : report.notCopied)
        items.push_back(&item);
    std::stable_sort(items.begin(), items.end(),
                     [](const auto* a, const auto* b) { return a->path < b->path; });
    lines.reserve(lines.size() + items.size());
    for (const FileSync::NotCopied* item : items)
        lines.push_back(platform::Printable(item->path) + ": " + platform::Printable(item->reason));
    return lines;
}

std::string NotCopiedList(const FileSync::SyncReport& report, int shown) {
    std::string lines;
    // A cause the items do not show (folders that overlap) heads the list.
    if (RunFailed(report) && report.problem != RunProblem::None && report.notCopied.empty())
        lines = ProblemText(report);
    const std::size_t total = report.notCopied.size();
    const std::size_t listed = shown > 0 ? std::min(total, std::size_t(shown)) : 0;
    for (std::size_t i = 0; i < listed; ++i) {
        const FileSync::NotCopied& item = report.notCopied[i];
        if (!lines.empty())
            lines += '\n';
        // One item a line, and read as it is named, wherever the list is shown.
        lines += platform::Printable(item.path) + ": " + platform::Printable(item.reason);
    }
    if (total > listed) {
        if (!lines.empty())
            lines += '\n';
        lines += "... and " + std::to_string(total - listed) + " more.";
    }
    return lines;
}

namespace {

// How far a run has got, after "Backing up...". The bytes are those of whole copies only:
// the file in progress has its own share after them.
std::string progressCounts(const platform::RunProgress& progress) {
    std::string text = platform::CountText(progress.filesChecked) +
                       (progress.filesChecked == 1 ? " file checked, " : " files checked, ") +
                       platform::CountText(progress.filesCopied) + " copied (" +
                       platform::ByteText(progress.wholeFileBytes()) + ")";
    if (progress.fileSize > 0)
        text += ", " + std::to_string(progress.filePercent()) + "% of a large file";
    return text;
}

} // namespace

std::string ProgressText(const platform::RunProgress& progress) {
    return "Backing up... " + progressCounts(progress);
}

std::string FinishingText(const platform::RunProgress& progress) {
    std::string text = "Backing up... finishing this run; Exit ends it at once.";
    if (progress.filesChecked > 0)
        text += " " + progressCounts(progress);
    return text;
}

std::string NoRepeatText(const std::string& minutes) {
    return "Backups will not repeat: \"" + platform::Printable(minutes) +
           "\" is not a number of minutes from 1 to 546.";
}
