// pellmora-sync: one backup run from the command line, for scripts and schedulers.
#include "ProductInfo.h"
#include "engine/FileSync.h"
#include "platform/Console.h"
#include "platform/Hooks.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kProgram = product::kSyncProgram;

void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: %s [--] SOURCE DESTINATION\n"
                 "       %s --help | --version\n",
                 kProgram, kProgram);
}

constexpr const char* kHelp =
    "Backs up the folder tree SOURCE into DESTINATION: copies every file that is\n"
    "missing, older or of another size there. Nothing is deleted and nothing is\n"
    "copied back. Each copy is written to a temporary file and renamed into place,\n"
    "so an interrupted run never leaves a half-written file.\n"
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
    if (source.empty()) {
        std::fprintf(stderr, "%s: cannot read the source folder \"\": the path is empty\n",
                     kProgram);
        return 1;
    }
    if (const std::error_code ec = readable(source)) {
        std::fprintf(stderr, "%s: cannot read the source folder \"%s\": %s\n", kProgram,
                     printable(source).c_str(), ec.message().c_str());
        return 1;
    }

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

    FileSync::SyncFolder(source, destination, &report);

    if (progressShown)
        std::fputs("\r\033[K", stderr);
    for (const auto& item : report.notCopied)
        std::fprintf(stderr, "%s: not copied: %s: %s\n", kProgram, printable(item.path).c_str(),
                     item.reason.c_str());
    for (const auto& item : report.skipped)
        std::fprintf(stderr, "%s: skipped: %s: %s\n", kProgram, printable(item.path).c_str(),
                     item.reason.c_str());

    std::printf("Copied %llu file%s (%s)", static_cast<unsigned long long>(report.filesCopied),
                report.filesCopied == 1 ? "" : "s", humanBytes(report.bytesCopied).c_str());
    if (!report.notCopied.empty())
        std::printf("; %zu not copied", report.notCopied.size());
    std::printf(".\n");
    return report.notCopied.empty() ? 0 : 1;
}
