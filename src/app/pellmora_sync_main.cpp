// pellmora-sync: one backup run from the command line, for scripts and schedulers.
#include "ProductInfo.h"
#include "app/SyncCommandLine.h"
#include "engine/BackupDisks.h"
#include "engine/FileSync.h"
#include "engine/SyncError.h"
#include "engine/Versions.h"
#include "platform/AmountText.h"
#include "platform/Console.h"
#include "platform/LocalTime.h"
#include "platform/PrintableText.h"
#include "platform/RunChannel.h"
#include "platform/SettingsStore.h"
#include "watch/ChangeJournal.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

using synccli::Quoted;
using synccli::Verbosity;

constexpr const char* kProgram = product::kSyncProgram;

volatile std::sig_atomic_t interrupted = 0;

// What starts every line a run writes: with --every, the time of the run.
std::string stamp;

std::string timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "[%Y-%m-%d %H:%M:%S] ", &local);
    return buf;
}

void onInterrupt() {
    interrupted = 1;
}

// The run's progress on a terminal, four times a second at most; an interrupt ends the run
// where it is, without a temporary file left behind.
class TerminalChannel : public platform::RunChannel {
  public:
    TerminalChannel(bool showProgress, const char* done)
        : showProgress_(showProgress), done_(done) {}

    void Progress(const platform::RunProgress& progress) override {
        if (!showProgress_)
            return;
        auto now = std::chrono::steady_clock::now();
        if (now - lastShown_ < std::chrono::milliseconds(250))
            return;
        lastShown_ = now;
        shown_ = true;
        // The copies finished so far; a large file in progress is shown apart, so that no
        // line counts its bytes against files not yet copied.
        std::string line = platform::CountText(progress.filesCopied) + " files, " +
                           platform::ByteText(progress.wholeFileBytes()) + " " + done_;
        if (progress.fileSize > 0)
            line += ", " + std::to_string(progress.filePercent()) + "% of a large file";
        std::fprintf(stderr, "\r\033[K%s", line.c_str());
    }

    void DoEvents() override {
        if (!interrupted)
            return;
        platform::RemoveTemporaryFiles();
        clearLine();
        std::fprintf(stderr, "%s: interrupted\n", kProgram);
        std::_Exit(synccli::kExitInterrupted);
    }

    // Takes the progress line away before anything else is written.
    void clearLine() {
        if (std::exchange(shown_, false))
            std::fputs("\r\033[K", stderr);
    }

  private:
    bool showProgress_;
    const char* done_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point lastShown_ = std::chrono::steady_clock::now();
};

// How often --every walks everything although nothing was heard of: the option, else the
// window program's stored setting where this build can read the store, else the default.
std::chrono::minutes fullWalkInterval(const synccli::Options& options) {
    if (options.fullWalk)
        return *options.fullWalk;
#ifdef PELLMORA_SYNC_READS_SETTINGS
    try {
        const std::string stored =
            platform::GetSetting(product::kId, "config", "fullWalkMinutes", std::string());
        if (const auto minutes = ParseFullWalkMinutes(stored))
            return *minutes;
    } catch (...) {
        // An unreadable store is no reason not to back up.
    }
#endif
    return kDefaultFullWalk;
}

// Whether the folder can be opened and listed, as the run will do it.
std::error_code readable(const std::string& folder) {
    platform::Folder opened;
    std::vector<platform::Entry> entries;
    platform::FileSystem& fs = platform::HostFileSystem();
    if (auto ec = fs.openFolder(folder, opened))
        return ec;
    return fs.listFolder(opened, entries);
}

// Why the destination cannot be used, when it is there and is no folder to write into. A
// missing one is made by the run.
std::optional<std::string> unusableDestination(const std::string& destination) {
    platform::Folder opened;
    const std::error_code ec = platform::HostFileSystem().openFolder(destination, opened);
    if (!ec || ec == std::errc::no_such_file_or_directory)
        return std::nullopt;
    if (ec == std::errc::not_a_directory)
        return FileSync::make_error_code(FileSync::SyncErrc::NotAFolder).message();
    return ec.message();
}

// Whether the two paths name one folder, however they are spelled.
bool sameFolder(const std::string& a, const std::string& b) {
    platform::FileSystem& fs = platform::HostFileSystem();
    platform::Folder first, second;
    platform::FileFacts one, other;
    return !fs.openFolder(a, first) && !fs.openFolder(b, second) && !fs.folderFacts(first, one) &&
           !fs.folderFacts(second, other) && one.device == other.device && one.inode == other.inode;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n%s\n", kProgram, message.c_str(), synccli::TryHelpLine().c_str());
    return synccli::kExitUsage;
}

int failure(const char* side, const std::string& path, const std::string& why) {
    std::fprintf(stderr, "%s%s: cannot %s folder %s: %s\n", stamp.c_str(), kProgram, side,
                 Quoted(path).c_str(), why.c_str());
    return synccli::kExitNotAllCopied;
}

// What the report's paths are under: the run writes them under the paths it was given.
class Sides {
  public:
    Sides(const std::string& source, const std::string& destination)
        : source_(folder(source)), destination_(folder(destination)) {}

    // "source" or "destination" with the path, by the longer of the two that holds it (the
    // destination may lie inside the source).
    std::string name(const std::string& path) const {
        const std::size_t s = under(path, source_), d = under(path, destination_);
        const char* side = d > s ? "destination" : s > 0 ? "source" : "";
        return *side ? std::string(side) + " " + platform::Printable(path)
                     : platform::Printable(path);
    }
    // The path below the source, as -v and --dry-run list it.
    std::string belowSource(const std::string& path) const {
        return platform::Printable(path.substr(under(path, source_) ? source_.size() : 0));
    }

  private:
    static std::string folder(std::string path) {
        if (path.empty() || (path.back() != '/' && path.back() != platform::kSeparator))
            path += platform::kSeparator;
        return path;
    }
    // The length of `root` when it holds `path` (or names it, without its separator).
    static std::size_t under(const std::string& path, const std::string& root) {
        if (path.starts_with(root))
            return root.size();
        if (path == std::string_view(root).substr(0, root.size() - 1))
            return root.size() - 1;
        return 0;
    }
    std::string source_, destination_;
};

// The folder's own name, as the user knows the folder: "Documents" for ~/Documents.
std::string folderName(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == platform::kSeparator))
        path.pop_back();
    const std::size_t cut = path.find_last_of(std::string("/") + platform::kSeparator);
    return cut == std::string::npos || cut + 1 == path.size() ? path : path.substr(cut + 1);
}

std::string localTimeText(std::int64_t at) {
    std::tm local{};
    if (!platform::ToLocalTime(at, local))
        return "?";
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

// --list-versions: one line a version, newest first: when it was kept, its size, its path.
int listVersions(const synccli::Options& options, const std::string& below) {
    std::vector<FileSync::KeptVersion> versions;
    const std::error_code ec = FileSync::ListVersions(options.destination, versions);
    std::erase_if(versions, [&](const FileSync::KeptVersion& v) {
        return !below.empty() && v.path != below &&
               !(v.path.starts_with(below) && v.path.size() > below.size() &&
                 (v.path[below.size()] == platform::kSeparator || v.path[below.size()] == '/'));
    });
    for (const FileSync::KeptVersion& v : versions)
        std::printf("%s  %10s  %s\n", localTimeText(v.keptAt).c_str(),
                    platform::ByteText(v.facts.size).c_str(), platform::Printable(v.path).c_str());
    if (versions.empty() && !ec && options.verbosity != Verbosity::Quiet)
        std::fprintf(stderr, "%s: no versions of %s are kept in %s\n", kProgram,
                     below.empty() ? "any file" : Quoted(below).c_str(),
                     Quoted(options.destination).c_str());
    if (ec) {
        std::fprintf(stderr, "%s: cannot read the versions kept in %s: %s\n", kProgram,
                     Quoted(options.destination).c_str(), ec.message().c_str());
        return synccli::kExitNotAllCopied;
    }
    return synccli::kExitDone;
}

// --restore: without --at, as the files were before the last run that replaced any of them.
int restore(const synccli::Options& options, const std::string& below) {
    FileSync::RestoreRequest request;
    request.path = below;
    request.place =
        options.inPlace ? FileSync::RestorePlace::InPlace : FileSync::RestorePlace::Beside;
    request.toFolder = options.toFolder;
    if (options.at) {
        request.before = *options.at;
    } else {
        std::vector<FileSync::KeptVersion> versions;
        FileSync::ListVersions(options.destination, versions);
        for (const FileSync::KeptVersion& v : versions)
            if (below.empty() || v.path == below ||
                (v.path.starts_with(below) && v.path.size() > below.size() &&
                 (v.path[below.size()] == platform::kSeparator || v.path[below.size()] == '/')))
                request.before = std::max(request.before, v.keptAt);
    }
    const FileSync::RestoreReport report =
        FileSync::RestoreVersions(options.source, options.destination, request);
    if (options.verbosity == Verbosity::Verbose)
        for (const std::string& path : report.restored)
            std::printf("%s\n", platform::Printable(path).c_str());
    for (const auto& item : report.notRestored)
        std::fprintf(stderr, "%s: not restored: %s: %s\n", kProgram,
                     platform::Printable(item.path).c_str(), item.reason.c_str());
    if (options.verbosity != Verbosity::Quiet) {
        std::printf("Restored %s file%s", platform::CountText(report.restored.size()).c_str(),
                    report.restored.size() == 1 ? "" : "s");
        if (!report.notRestored.empty())
            std::printf("; %s not restored",
                        platform::CountText(report.notRestored.size()).c_str());
        std::printf(".\n");
    }
    return report.notRestored.empty() ? synccli::kExitDone : synccli::kExitNotAllCopied;
}

} // namespace

int main(int argc, char** argv) {
    platform::console::UseUtf8Output();
    const std::vector<std::string> arguments = platform::console::Arguments(argc, argv);
    const synccli::Parsed parsed =
        synccli::Parse(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    switch (parsed.action) {
    case synccli::Action::Usage:
        return usageError(parsed.error);
    case synccli::Action::Help:
        std::fputs(synccli::HelpText().c_str(), stdout);
        return synccli::kExitDone;
    case synccli::Action::Version:
        std::printf("%s %s\n", kProgram, product::kVersion);
        return synccli::kExitDone;
    case synccli::Action::Run:
    case synccli::Action::ListVersions:
    case synccli::Action::Restore:
        break;
    }
    const synccli::Options& options = parsed.options;
    const std::string& source = options.source;
    const std::string& destination = options.destination;
    if (parsed.action != synccli::Action::Run) {
        const std::optional<std::string> below =
            synccli::PathBelowRoots(options.versionsPath, source, destination);
        if (!below)
            return usageError("the PATH " + Quoted(options.versionsPath) +
                              " is neither below SOURCE and DESTINATION nor inside either");
        return parsed.action == synccli::Action::Restore ? restore(options, *below)
                                                         : listVersions(options, *below);
    }

    // Checked before anything is made, so a mistyped source never creates a destination.
    // With --every, at every run: a disk may be plugged in or out meanwhile.
    auto cannotRun = [&]() -> std::optional<int> {
        if (const std::error_code ec = readable(source))
            return failure("read the source", source, ec.message());
        if (const auto why = unusableDestination(destination))
            return failure("use the destination", destination, *why);
        if (sameFolder(source, destination)) {
            std::fprintf(stderr,
                         "%s%s: the destination folder %s is the source folder %s: nothing "
                         "can be copied\n",
                         stamp.c_str(), kProgram, Quoted(destination).c_str(),
                         Quoted(source).c_str());
            return synccli::kExitNotAllCopied;
        }
        return std::nullopt;
    };

    FileSync::SyncReport report;
    const Sides sides(source, destination);
    TerminalChannel channel(options.verbosity != Verbosity::Quiet &&
                                platform::console::StandardErrorIsTerminal(),
                            options.dryRun ? "to copy" : "copied");
    platform::console::OnInterrupt(onInterrupt);

    FileSync::RunOptions run;
    run.dryRun = options.dryRun;
    // The window's setting lives in Qt's settings store on Linux, which this program, free
    // of Qt, does not read: both editions take the same default unless told otherwise.
    run.keepVersionsDays = options.keepVersionsDays.value_or(FileSync::kDefaultKeepVersionsDays);
    FileSync::MassChangeAlarm alarm;
    // A dry run lists what it finds, unless asked to be quiet.
    if (options.verbosity == Verbosity::Verbose ||
        (options.dryRun && options.verbosity != Verbosity::Quiet))
        run.copied = [&](const std::string& path, std::uint64_t) {
            channel.clearLine();
            std::printf("%s\n", sides.belowSource(path).c_str());
        };
    FileSync::BackupDisks disks(FileSync::BackupDisks::DefaultFile());
    if (options.newVolume && !options.dryRun)
        disks.forget(destination);
    // One run; with a journal it compares only what changed since the last one.
    auto runOnce = [&](ChangeJournal* journal) -> int {
        if (const auto failed = cannotRun()) {
            std::fflush(stderr);
            return *failed;
        }
        report = FileSync::SyncReport();
        // Asked at every run: with --every, the window program may have moved it meanwhile.
        run.expectedVolume = options.newVolume && options.dryRun ? "" : disks.volume(destination);
        // The backup disk came back under another drive letter: the backup follows it.
        std::string target = FileSync::MovedDestination(destination, run.expectedVolume);
        if (!target.empty()) {
            if (options.verbosity != Verbosity::Quiet)
                std::printf("%sThe backup disk of %s has another drive letter now: backing up to "
                            "%s.\n",
                            stamp.c_str(), platform::Printable(destination).c_str(),
                            platform::Printable(target).c_str());
            if (!options.dryRun)
                disks.remember(target, run.expectedVolume);
        } else {
            target = destination;
        }
        const Sides paths(source, target);
        FileSync::SyncChanges(source, target, journal, &report,
                              {.options = run, .channel = &channel});
        if (!report.destinationVolume.empty() && !options.dryRun)
            disks.remember(target, report.destinationVolume);

        channel.clearLine();
        if (report.problem == FileSync::RunProblem::DestinationNotConnected)
            std::fprintf(
                stderr,
                "%s%s: %s If it moved to another disk on purpose, run with "
                "--new-volume once.\n",
                stamp.c_str(), kProgram,
                FileSync::DiskNotConnectedText(platform::Printable(report.problemFolder)).c_str());
        else
            for (const auto& item : report.notCopied)
                std::fprintf(stderr, "%s%s: not copied: %s: %s\n", stamp.c_str(), kProgram,
                             paths.name(item.path).c_str(), item.reason.c_str());
        if (options.verbosity != Verbosity::Quiet)
            for (const auto& item : report.skipped)
                std::fprintf(stderr, "%s%s: skipped: %s: %s\n", stamp.c_str(), kProgram,
                             paths.name(item.path).c_str(), item.reason.c_str());
        if (options.verbosity != Verbosity::Quiet)
            for (const auto& item : report.versionsNotRemoved)
                std::fprintf(stderr, "%s%s: expired version not removed: %s: %s\n", stamp.c_str(),
                             kProgram, platform::Printable(item.path).c_str(), item.reason.c_str());
        // Once for a stretch of such runs (with --every), not at each of them.
        if (alarm.shouldRaise(report))
            std::fprintf(stderr,
                         "%sMany files changed at once: %s files replaced in %s. Their earlier "
                         "versions are kept.\n",
                         stamp.c_str(), platform::CountText(report.filesReplaced).c_str(),
                         platform::Printable(folderName(source)).c_str());

        if (options.verbosity != Verbosity::Quiet) {
            std::printf(
                "%s%s %s file%s (%s)", stamp.c_str(), options.dryRun ? "Would copy" : "Copied",
                platform::CountText(report.filesCopied).c_str(), report.filesCopied == 1 ? "" : "s",
                platform::ByteText(report.bytesCopied).c_str());
            if (!report.notCopied.empty())
                std::printf("; %s not copied",
                            platform::CountText(report.notCopied.size()).c_str());
            std::printf(".\n");
        }
        std::fflush(stdout);
        std::fflush(stderr);
        return report.notCopied.empty() ? synccli::kExitDone : synccli::kExitNotAllCopied;
    };

    if (options.every.count() == 0)
        return runOnce(nullptr);

    // Repeats until stopped. Between runs the journal takes in what it hears, so the
    // system's queue of changes does not overflow during a long period.
    ChangeJournal journal(fullWalkInterval(options));
    for (;;) {
        const auto started = std::chrono::steady_clock::now();
        stamp = timeStamp();
        runOnce(&journal);
        const auto next = started + options.every;
        for (auto now = started; (now = std::chrono::steady_clock::now()) < next && !interrupted;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - now);
            const int slice = int(std::min<long long>(left.count() + 1, 1000));
            if (!journal.waitForChanges(slice))
                std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        }
        if (interrupted) {
            std::fprintf(stderr, "%s: stopped\n", kProgram);
            return synccli::kExitDone;
        }
    }
}
