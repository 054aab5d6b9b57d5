#include "controller/FailureNotices.h"

#include "ProductInfo.h"
#include "controller/RunSummary.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace controller {
namespace {

// The same items failing for the same cause make the same set, whatever order the walk met
// them in; reasons may vary from run to run (a count of attempts), so they are left out.
std::size_t failureSet(const FileSync::SyncReport& report) {
    std::vector<std::string_view> paths;
    paths.reserve(report.notCopied.size());
    for (const FileSync::NotCopied& item : report.notCopied)
        paths.push_back(item.path);
    std::sort(paths.begin(), paths.end());
    std::string key = std::to_string(int(report.problem));
    for (std::string_view path : paths) {
        key += '\n';
        key += path;
    }
    return std::hash<std::string>{}(key);
}

constexpr int kItemsInNotice = 3;

} // namespace

std::optional<Notice> FailureNotices::afterRun(const FileSync::SyncReport& report, bool onScreen) {
    if (!RunFailed(report)) {
        const bool wasFailing = failing_.has_value();
        failing_.reset();
        if (!wasFailing || onScreen)
            return std::nullopt;
        return Notice{std::string(product::kName) + ": backups work again", StatusAfterRun(report),
                      false};
    }
    const std::size_t set = failureSet(report);
    if (failing_ == set)
        return std::nullopt;
    // A window on the screen shows the change itself; the set counts as told either way.
    failing_ = set;
    if (onScreen)
        return std::nullopt;
    std::string text = StatusAfterRun(report);
    if (!report.notCopied.empty())
        text += "\n" + NotCopiedList(report, kItemsInNotice);
    return Notice{std::string(product::kName) + ": backup failed", text, true};
}

} // namespace controller
