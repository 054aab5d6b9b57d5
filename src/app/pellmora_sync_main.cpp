// pellmora-sync: one backup run from the command line, for scripts and schedulers.
#include "ProductInfo.h"
#include "engine/FileSync.h"
#include "platform/Console.h"
#include "platform/Hooks.h"
#include "watch/ChangeJournal.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr const char* kProgram = product::kSyncProgram;

void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: %s [--every DURATION] [--] SOURCE DESTINATION\n"
                 "       %s --help | --version\n",
                 kProgram, kProgram);
}

constexpr const char* kHelp =
    "Backs up the folder tree SOURCE into DESTINATION: copies every file that is\n"
    "missing, older or of another size there. Nothing is deleted and nothing is\n"
    "copied back. Each copy is written to a temporary file and renamed into place,\n"
    "so an interrupted run never leaves a half-written file.\n"
    "\n"
    "With --every DURATION (like 90s, 5m or 1h) it backs up at once and then again\n"
    "at that period until it is stopped (SIGINT or SIGTERM), comparing only the\n"
    "folders that changed since the last run; each run prints its summary with the\n"
    "time. A run that fails does not end the repeat.\n"
    "\n"
    "Exit status: 0 when everything that needed copying was copied, 1 when some\n"
    "items were not (each is listed on standard error with the reason), 2 for\n"
    "wrong usage.\n";

volatile std::sig_atomic_t interrupted = 0;

// Paths are bytes; a newline or control character in a name must not forge a line of
// output, so they are shown escaped. Where "\\" separates paths it stays as it is.
std::string printable(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        if (c == '\\' && platform::kSeparator != '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string humanBytes(std::uint64_t bytes) {
    const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    char buf[64];
    if (unit == 0)
        std::snprintf(buf, sizeof buf, "%llu byte%s", static_cast<unsigned long long>(bytes),
                      bytes == 1 ? "" : "s");
    else
        std::snprintf(buf, sizeof buf, "%.1f %s", value, units[unit]);
    return buf;
}

void onInterrupt() {
    interrupted = 1;
}

// "90s", "5m", "1h": a whole number of seconds, minutes or hours, at least one second.
std::optional<std::chrono::seconds> parseDuration(std::string_view text) {
    if (text.size() < 2 || text.size() > 9)
        return std::nullopt;
    long long count = 0;
    for (char c : text.substr(0, text.size() - 1)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        count = count * 10 + (c - '0');
    }
    const char unit = text.back();
    const long long scale = unit == 's' ? 1 : unit == 'm' ? 60 : unit == 'h' ? 3600 : 0;
    if (scale == 0 || count == 0)
        return std::nullopt;
    return std::chrono::seconds(count * scale);
}

// The local time, for the lines of a repeated run.
std::string timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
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

} // namespace

int main(int argc, char** argv) {
    platform::console::UseUtf8Output();
    const std::vector<std::string> arguments = platform::console::Arguments(argc, argv);
    std::vector<std::string> paths;
    std::optional<std::chrono::seconds> every;
    bool optionsDone = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string_view arg = arguments[i];
        if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && arg == "--help") {
            printUsage(stdout);
            std::fputs("\n", stdout);
            std::fputs(kHelp, stdout);
            return 0;
        } else if (!optionsDone && arg == "--version") {
            std::printf("%s %s\n", kProgram, product::kVersion);
            return 0;
        } else if (!optionsDone && (arg == "--every" || arg.starts_with("--every="))) {
            std::string_view value;
            if (arg == "--every") {
                if (i + 1 >= arguments.size()) {
                    std::fprintf(stderr, "%s: option --every needs a DURATION\n", kProgram);
                    printUsage(stderr);
                    return 2;
                }
                value = arguments[++i];
            } else {
                value = arg.substr(8);
            }
            every = parseDuration(value);
            if (!every) {
                std::fprintf(stderr,
                             "%s: invalid DURATION %s: use a whole number with s, m or h, "
                             "like 90s, 5m or 1h\n",
                             kProgram, printable(value).c_str());
                printUsage(stderr);
                return 2;
            }
        } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "%s: unknown option %s\n", kProgram, printable(arg).c_str());
            printUsage(stderr);
            return 2;
        } else {
            paths.emplace_back(arg);
        }
    }
    if (paths.size() != 2) {
        printUsage(stderr);
        return 2;
    }
    const std::string& source = paths[0];
    const std::string& destination = paths[1];

    // Checked before anything is made, so a mistyped source never creates a destination.
    auto sourceProblem = [&]() -> std::string {
        if (source.empty())
            return "cannot read the source folder \"\": the path is empty";
        if (const std::error_code ec = readable(source))
            return "cannot read the source folder \"" + printable(source) + "\": " + ec.message();
        return std::string();
    };

    FileSync::SyncReport report;
    const bool showProgress = platform::console::StandardErrorIsTerminal();
    bool progressShown = false;
    auto lastShown = std::chrono::steady_clock::now();

    platform::console::OnInterrupt(onInterrupt);

    platform::ScopedPendingEvents hook([&] {
        if (interrupted) {
            platform::RemoveTemporaryFiles();
            if (progressShown)
                std::fputs("\n", stderr);
            std::fprintf(stderr, "%s: interrupted\n", kProgram);
            std::_Exit(130);
        }
        if (!showProgress)
            return;
        auto now = std::chrono::steady_clock::now();
        if (now - lastShown < std::chrono::milliseconds(250))
            return;
        lastShown = now;
        progressShown = true;
        std::fprintf(stderr, "\r\033[K%llu files, %s copied",
                     static_cast<unsigned long long>(report.filesCopied),
                     humanBytes(report.bytesCopied).c_str());
    });

    // One run; with a journal, only what changed since the last one is compared. Each line
    // of a repeated run starts with its time.
    auto runOnce = [&](ChangeJournal* journal) -> int {
        const std::string stamp = every ? "[" + timeStamp() + "] " : std::string();
        if (const std::string problem = sourceProblem(); !problem.empty()) {
            std::fprintf(stderr, "%s%s: %s\n", stamp.c_str(), kProgram, problem.c_str());
            std::fflush(stderr);
            return 1;
        }
        report = FileSync::SyncReport();
        progressShown = false;
        FileSync::SyncChanges(source, destination, journal, &report);

        if (progressShown)
            std::fputs("\r\033[K", stderr);
        for (const auto& item : report.notCopied)
            std::fprintf(stderr, "%s%s: not copied: %s: %s\n", stamp.c_str(), kProgram,
                         printable(item.path).c_str(), item.reason.c_str());
        for (const auto& item : report.skipped)
            std::fprintf(stderr, "%s%s: skipped: %s: %s\n", stamp.c_str(), kProgram,
                         printable(item.path).c_str(), item.reason.c_str());

        std::printf("%sCopied %llu file%s (%s)", stamp.c_str(),
                    static_cast<unsigned long long>(report.filesCopied),
                    report.filesCopied == 1 ? "" : "s", humanBytes(report.bytesCopied).c_str());
        if (!report.notCopied.empty())
            std::printf("; %zu not copied", report.notCopied.size());
        std::printf(".\n");
        std::fflush(stdout);
        std::fflush(stderr);
        return report.notCopied.empty() ? 0 : 1;
    };

    if (!every)
        return runOnce(nullptr);

    // Repeats until stopped. Between runs the journal takes in what it hears, so the
    // system's queue of changes does not overflow during a long period.
    ChangeJournal journal;
    for (;;) {
        const auto started = std::chrono::steady_clock::now();
        runOnce(&journal);
        const auto next = started + *every;
        for (auto now = std::chrono::steady_clock::now(); now < next && !interrupted;
             now = std::chrono::steady_clock::now()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - now);
            const int slice = int(std::min<long long>(left.count() + 1, 1000));
            if (!journal.waitForChanges(slice))
                std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        }
        if (interrupted) {
            std::fprintf(stderr, "%s: stopped\n", kProgram);
            return 0;
        }
    }
}
