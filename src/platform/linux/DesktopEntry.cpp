#include "platform/linux/DesktopEntry.h"

#include "DesktopId.h"
#include "ProductInfo.h"

namespace DesktopEntry {
namespace {

// Inside double quotes a desktop unescapes these four; everything else is literal.
bool needsQuoteEscape(QChar c) {
    return c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
           c == QLatin1Char('\\');
}

QString quotedArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (needsQuoteEscape(c))
            quoted += QLatin1Char('\\');
        quoted += c;
        // Field codes are expanded after unquoting, so a percent sign stays one only
        // when doubled.
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
    }
    return quoted + QLatin1Char('"');
}

// The file-level escapes every string value goes through; a desktop undoes these first.
std::optional<QString> escapedString(const QString& text) {
    QString escaped;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            escaped += QLatin1String("\\\\");
            break;
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        case '\r':
            escaped += QLatin1String("\\r");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return std::nullopt;
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

std::optional<QString> ExecValue(const QString& program) {
    if (program.isEmpty())
        return std::nullopt;
    return escapedString(quotedArgument(program));
}

std::optional<QByteArray> AutoStartEntry(const QString& program) {
    const std::optional<QString> exec = ExecValue(program);
    // TryExec is a plain path: a desktop passes over the entry once the program is gone
    // (the package removed, the build folder cleaned) instead of failing at every login.
    const std::optional<QString> tryExec = escapedString(program);
    if (!exec || !tryExec)
        return std::nullopt;
    // The delay and the tray hint let the panel's tray come up before the program asks
    // for it; desktops that do not know a key ignore it.
    const QString text = QLatin1String("[Desktop Entry]\n"
                                       "Type=Application\n"
                                       "Name=") +
                         QString::fromUtf8(product::kName) +
                         QLatin1String("\n"
                                       "Comment=Keeps a backup copy of a folder\n"
                                       "Exec=") +
                         *exec + QLatin1String("\nTryExec=") + *tryExec + QLatin1String("\nIcon=") +
                         QString::fromUtf8(product::kAppId) +
                         QLatin1String("\n"
                                       "Terminal=false\n"
                                       "X-GNOME-Autostart-Delay=5\n"
                                       "X-LXQt-Need-Tray=true\n"
                                       "X-KDE-autostart-after=panel\n");
    return text.toUtf8();
}

} // namespace DesktopEntry
