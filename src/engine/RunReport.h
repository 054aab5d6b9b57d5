#pragma once

#include "engine/FileSync.h"

// What a run tells its caller: the report it ends with, the progress along the way, and
// the reports of the folder being recorded for the next run.
namespace FileSync::detail {

class RunReport {
  public:
    RunReport(SyncReport* report, platform::RunChannel& channel, const RunOptions& options)
        : report_(report), channel_(channel), options_(options) {}

    void fail(const std::string& path, std::string reason);
    void fail(const std::string& path, std::error_code ec) { fail(path, ec.message()); }
    void skip(const std::string& path, std::string reason);
    // The first cause that kept the run from its job as a whole stands.
    void problem(RunProblem p);
    void problemFolder(const std::string& folder);
    // A write into the destination failed: a read-only or full volume fails the whole run.
    void destinationError(const std::error_code& ec);
    void destinationVolume(const std::string& volume);

    // A copy made, or in a dry run one that would be.
    void copied(const std::string& path, std::uint64_t bytes);
    // The bytes of one copy as it goes. An attempt given up takes back the bytes it
    // counted; the copy that succeeds counts its file through copied().
    void beginCopy();
    void beginAttempt() { attemptBytes_ = 0; }
    void copying(std::uint64_t done, std::uint64_t size);
    void endAttempt();
    void endCopy();
    void checked() { progress_.filesChecked += 1; }
    // A file already in the destination compared with its source, and one replaced with its
    // earlier version kept.
    void compared() {
        if (report_)
            report_->filesCompared += 1;
    }
    void replaced() {
        if (report_)
            report_->filesReplaced += 1;
    }

    // Between two steps: the caller hears how far the run has got, its events run, and it
    // may ask the run to end. True when the run is to end.
    bool pause();
    bool stopped() const { return stopped_; }
    // The caller's report, when it asked for one.
    SyncReport* report() const { return report_; }

    // The folder whose reports are being recorded; none outside a journaled walk.
    void recordInto(FolderRecord* folder) { current_ = folder; }
    FolderRecord* recording() const { return current_; }
    // Reports again what the last walk reported of a folder where nothing changed; with
    // `tree`, of every folder below it too.
    void repeat(const FolderRecord& record, bool tree);

  private:
    SyncReport* report_;
    platform::RunChannel& channel_;
    const RunOptions& options_;
    platform::RunProgress progress_;
    bool stopped_ = false;
    std::uint64_t copyBase_ = 0;     // the run's bytes before the file being copied
    std::uint64_t attemptBytes_ = 0; // the bytes the current attempt counted
    FolderRecord* current_ = nullptr;
};

} // namespace FileSync::detail
