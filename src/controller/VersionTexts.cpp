/*
 * Builds the texts the window shows about kept versions: the mass-change alarm, the confirmation
 * before a restore in place, and the report after a restore. Each piece of text is assembled from
 * the engine's reports, counts written through CountText, and times written through
 * RunLog::TimeText. KeepVersionsDays also turns the stored setting into a number of days.
 */
#include "controller/VersionTexts.h"

#include "controller/NumberText.h"
#include "controller/RunLog.h"
#include "platform/AmountText.h"
#include "platform/FileSystem.h"

#include <chrono>
#include <ctime>
#include <limits>

namespace controller {
namespace {

// Both separators count on every platform, so paths written either way split the same.
bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Singular only for exactly 1: 1 gives "1 file", while 0 and 2 give "0 files" and "2 files".
std::string Files(std::uint64_t n) {
    return platform::CountText(n) + (n == 1 ? " file" : " files");
}

// Failures listed one a line; past this many, a line says how many more.
constexpr std::size_t kFailuresShown = 20;

} // namespace

// Trailing separators are skipped first. For example, "/home/me/Documents/" ends at index 18, and
// the name begins after the '/' at index 8.
std::string FolderName(const std::string& path) {
    std::size_t end = path.size();
    while (end > 0 && IsSeparator(path[end - 1]))
        --end;
    std::size_t begin = end;
    while (begin > 0 && !IsSeparator(path[begin - 1]))
        --begin;
    // For "C:\", end stops at 2 and begin at 0, so the name is "C:" and the whole path comes back.
    // For "/", end reaches 0 and the name is empty.
    const std::string name = path.substr(begin, end - begin);
    // A drive ("C:") or the root has no name a user would know the folder by.
    if (name.empty() || name.back() == ':')
        return path;
    return name;
}

std::string MassChangeText(const FileSync::SyncReport& report, const std::string& source) {
    return "Many files changed at once: " + Files(report.filesReplaced) + " replaced in " +
           FolderName(source) + ". Their earlier versions are kept.";
}

// "0" gives 0, which keeps versions for ever. "-3", "abc" and any value above INT_MAX all give the
// engine's default.
int KeepVersionsDays(const std::string& stored) {
    const auto days = WholeNumber(stored);
    if (!days || *days < 0 || *days > std::numeric_limits<int>::max())
        return FileSync::kDefaultKeepVersionsDays;
    return int(*days);
}

// `keptAt` is taken as seconds of the system clock's epoch and shown through the run log's time
// format.
std::string VersionTimeText(std::int64_t keptAt) {
    return RunLog::TimeText(std::chrono::system_clock::from_time_t(std::time_t(keptAt)));
}

std::string ConfirmInPlaceText(const std::string& source, const std::string& what, bool folder,
                               std::int64_t keptAt) {
    // With `what` "a/b.txt", `where` becomes the source, the platform separator, then "a/b.txt".
    // With `what` empty, `where` is the source itself.
    const std::string where = what.empty() ? source : source + platform::kSeparator + what;
    // A single file is named as it is. A folder, or the whole tree, is named as "the files in" it.
    const std::string item = what.empty() || folder ? "the files in " + where : where;
    return "Replace " + item + " with the version kept at " + VersionTimeText(keptAt) +
           "?\n\nThe current files are kept as versions first, so this can be undone from " +
           "this window.";
}

std::string RestoredText(const FileSync::RestoreReport& report, FileSync::RestorePlace place) {
    std::string text = report.restored.empty()
                           ? std::string("Nothing was restored.")
                           : "Restored " + Files(report.restored.size()) +
                                 (place == FileSync::RestorePlace::Beside
                                      ? " beside the current ones."
                                      : " in place; the files they replaced are kept as versions.");
    // A single restored file is named on its own line. For more files, only the count appears.
    if (report.restored.size() == 1)
        text += "\n" + report.restored.front();
    if (report.notRestored.empty())
        return text;
    text += "\n\n" + Files(report.notRestored.size()) + " could not be restored:";
    // Only the first kFailuresShown failures are listed, in the order the report holds them.
    for (std::size_t i = 0; i < report.notRestored.size() && i < kFailuresShown; ++i)
        text += "\n" + report.notRestored[i].path + ": " + report.notRestored[i].reason;
    // For example, 25 failures give 20 lines, then "and 5 more.".
    if (report.notRestored.size() > kFailuresShown)
        text +=
            "\nand " + platform::CountText(report.notRestored.size() - kFailuresShown) + " more.";
    return text;
}

} // namespace controller
