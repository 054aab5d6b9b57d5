/*
 * Turns a sync report into a status line and into a text listing the items that were not copied.
 */
#include "forms/RunSummary.h"

#include <QFile>
#include <QStringList>

namespace {
QString Decoded(const std::string& bytes) {
    // Path and reason bytes are decoded the way Qt decodes local file names.
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}
} // namespace

QString StatusAfterRun(const FileSync::SyncReport& report) {
    const QString complete = QStringLiteral("Complete.");
    const std::size_t failed = report.notCopied.size();
    if (failed == 0)
        return complete;
    // Example: one failure gives "Complete. 1 item not copied."; four give "Complete. 4 items not
    // copied."
    return complete + (failed == 1 ? QStringLiteral(" 1 item not copied.")
                                   : QStringLiteral(" %1 items not copied.").arg(failed));
}

QString NotCopiedList(const FileSync::SyncReport& report, int shown) {
    QStringList lines;
    const std::size_t total = report.notCopied.size();
    for (std::size_t i = 0; i < total && i < std::size_t(shown); ++i) {
        const FileSync::NotCopied& item = report.notCopied[i];
        lines.append(Decoded(item.path) + QStringLiteral(": ") + Decoded(item.reason));
    }
    // Example: 7 items with shown 5 give five lines plus "... and 2 more."; an empty report gives
    // an empty string.
    if (total > std::size_t(shown))
        lines.append(QStringLiteral("... and %1 more.").arg(total - std::size_t(shown)));
    return lines.join(QLatin1Char('\n'));
}
