/*
 * Writes the run log the user reads. The constructor recovers the last complete run's time from
 * the existing file, Add and AddNote format lines with TimeText, and every write goes through
 * append, which starts a new file when the size limit would be passed. lastComplete_ carries that
 * time across runs.
 */
#include "controller/RunLog.h"

#include "controller/RunSummary.h"
#include "platform/PrintableText.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace controller {
namespace {

constexpr std::string_view kLastComplete = "; last complete run ";

fs::path fromUtf8(const std::string& path) {
    // Builds the path from UTF-8 code units, so the bytes are not read in the narrow native
    // encoding.
    return fs::path(std::u8string(path.begin(), path.end()));
}

} // namespace

RunLog::RunLog(std::string path, std::uintmax_t limit) : path_(std::move(path)), limit_(limit) {
    if (path_.empty())
        return;
    std::ifstream in(fromUtf8(path_), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Every line is scanned and the last marker found wins; a missing or unreadable file
        // leaves "never".
        if (const auto at = line.rfind(kLastComplete); at != std::string::npos)
            lastComplete_ = line.substr(at + kLastComplete.size());
    }
}

std::string RunLog::TimeText(std::chrono::system_clock::time_point time) {
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    // The program has one thread; nothing else uses the shared result meanwhile.
    const std::tm* local = std::localtime(&t);
    if (!local)
        return "?";
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", local);
    return buffer;
}

bool RunLog::Add(std::chrono::system_clock::time_point finished,
                 const FileSync::SyncReport& report) {
    const std::string when = TimeText(finished);
    const bool failed = RunFailed(report);
    // Set before the line is written, so a complete run's line names its own time; it is updated
    // even when there is no log file.
    if (!failed)
        lastComplete_ = when;
    if (path_.empty())
        return false;

    std::ostringstream lines;
    const std::size_t notCopied = report.notCopied.size();
    lines << when << (failed ? " failed: " : " complete: ") << report.filesCopied
          << (report.filesCopied == 1 ? " file" : " files") << " copied, " << report.bytesCopied
          << (report.bytesCopied == 1 ? " byte, " : " bytes, ") << notCopied
          << (notCopied == 1 ? " item" : " items") << " not copied";
    if (report.problem != FileSync::RunProblem::None)
        lines << " (" << ProblemText(report) << ")";
    lines << kLastComplete << lastComplete_ << '\n';
    // With 1003 items not copied, 1000 lines are written, then "and 3 more not copied".
    for (std::size_t i = 0; i < notCopied && i < kItemsPerRun; ++i)
        lines << when << "   not copied: " << platform::Printable(report.notCopied[i].path) << ": "
              << platform::Printable(report.notCopied[i].reason) << '\n';
    if (notCopied > kItemsPerRun)
        lines << when << "   and " << notCopied - kItemsPerRun << " more not copied\n";
    return append(lines.str());
}

bool RunLog::AddNote(std::chrono::system_clock::time_point finished, const std::string& text) {
    if (path_.empty())
        return false;
    return append(TimeText(finished) + " " + platform::Printable(text) + "\n");
}

bool RunLog::append(const std::string& text) {
    const fs::path file = fromUtf8(path_);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const std::uintmax_t size = fs::file_size(file, ec);
    // An empty or missing file is never rotated, so a single entry larger than the limit is still
    // written whole. With a 1048576-byte limit, 1048500 bytes plus a 100-byte entry rotates. If
    // the rename fails, the text is appended to the same file.
    if (!ec && size > 0 && size + text.size() > limit_) {
        fs::path older = file;
        older += ".1";
        fs::rename(file, older, ec);
    }
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << text;
    out.flush();
    return bool(out);
}

} // namespace controller
