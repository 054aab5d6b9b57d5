/*
 * Passes each item's outcome and the run's progress to up to two places: the record of the folder
 * being walked (current_) and the caller's report (report_), skipping either when it is null.
 * During a copy, progress_ shows the run's bytes as copyBase_ plus the bytes done in this file.
 * attemptBytes_ holds what the current attempt has added to report_, so an attempt given up can
 * take that back and copied() stays the lasting count.
 */
#include "engine/RunReport.h"

namespace FileSync::detail {

void RunReport::fail(const std::string& path, std::string reason) {
    // The reason is copied into the record and only then moved into the report, so the move has to
    // come last.
    if (current_)
        current_->notCopied.push_back({path, reason});
    if (report_)
        report_->notCopied.push_back({path, std::move(reason)});
}

void RunReport::skip(const std::string& path, std::string reason) {
    if (current_)
        current_->skipped.push_back({path, reason});
    if (report_)
        report_->skipped.push_back({path, std::move(reason)});
}

void RunReport::problem(RunProblem p) {
    // Only the first problem is kept: once report_->problem is not None, later calls change
    // nothing.
    if (report_ && report_->problem == RunProblem::None)
        report_->problem = p;
}

void RunReport::problemFolder(const std::string& folder) {
    if (report_)
        report_->problemFolder = folder;
}

void RunReport::destinationError(const std::error_code& ec) {
    // Any other error leaves the run's problem as it is.
    if (ec == std::errc::read_only_file_system)
        problem(RunProblem::DestinationReadOnly);
    else if (ec == std::errc::no_space_on_device || IsQuotaExceeded(ec))
        problem(RunProblem::DestinationFull);
}

void RunReport::destinationVolume(const std::string& volume) {
    if (report_)
        report_->destinationVolume = volume;
}

void RunReport::copied(const std::string& path, std::uint64_t bytes) {
    progress_.filesCopied += 1;
    progress_.bytesCopied += bytes;
    if (report_) {
        report_->filesCopied += 1;
        report_->bytesCopied += bytes;
    }
    if (options_.copied)
        options_.copied(path, bytes);
}

void RunReport::beginCopy() {
    copyBase_ = progress_.bytesCopied;
}

void RunReport::copying(std::uint64_t done, std::uint64_t size) {
    // report_ grows by the change since the last call: with attemptBytes_ at 0, done 4096 adds
    // 4096, and a later done 8192 adds 4096 more.
    if (report_)
        report_->bytesCopied += done - attemptBytes_;
    attemptBytes_ = done;
    progress_.bytesCopied = copyBase_ + done;
    progress_.fileDone = done;
    progress_.fileSize = size;
    // A stop asked for here takes effect after this file: a copy is never cut short.
    pause();
}

void RunReport::endAttempt() {
    if (report_)
        report_->bytesCopied -= attemptBytes_;
}

void RunReport::endCopy() {
    // progress_ falls back to the bytes before this file, so copied() has to come after endCopy
    // for the file's bytes to stay counted in progress_.
    progress_.bytesCopied = copyBase_;
    progress_.fileDone = progress_.fileSize = 0;
}

bool RunReport::pause() {
    channel_.Progress(progress_);
    channel_.DoEvents();
    // stopped_ latches, so report_->stopped is set at most once and a stop is never undone.
    if (!stopped_ && channel_.StopRequested()) {
        stopped_ = true;
        if (report_)
            report_->stopped = true;
    }
    return stopped_;
}

// Appends the record's own lists before those of its children, depth first, when `tree` is set.
void RunReport::repeat(const FolderRecord& record, bool tree) {
    if (report_) {
        report_->notCopied.insert(report_->notCopied.end(), record.notCopied.begin(),
                                  record.notCopied.end());
        report_->skipped.insert(report_->skipped.end(), record.skipped.begin(),
                                record.skipped.end());
    }
    if (tree)
        for (const auto& child : record.children)
            repeat(*child, true);
}

} // namespace FileSync::detail
