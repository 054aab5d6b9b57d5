#include "controller/RunSummary.h"

std::string StatusAfterRun(const FileSync::SyncReport& report) {
    const std::size_t failed = report.notCopied.size();
    if (failed == 0)
        return "Complete.";
    if (failed == 1)
        return "Complete. 1 item not copied.";
    return "Complete. " + std::to_string(failed) + " items not copied.";
}

std::string NotCopiedList(const FileSync::SyncReport& report, int shown) {
    std::string lines;
    const std::size_t total = report.notCopied.size();
    const std::size_t listed = shown > 0 ? std::min(total, std::size_t(shown)) : 0;
    for (std::size_t i = 0; i < listed; ++i) {
        const FileSync::NotCopied& item = report.notCopied[i];
        if (!lines.empty())
            lines += '\n';
        lines += item.path + ": " + item.reason;
    }
    if (total > listed) {
        if (!lines.empty())
            lines += '\n';
        lines += "... and " + std::to_string(total - listed) + " more.";
    }
    return lines;
}
