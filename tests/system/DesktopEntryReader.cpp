/*
 * A desktop-entry reader in three stages. ReadGroup gives the raw values, UnescapeString undoes
 * the string escapes, and SplitExec splits the Exec value and then expands field codes in each
 * argument. ExecArguments chains the stages, and a nullopt from any stage ends it with nullopt.
 */
#include "DesktopEntryReader.h"

namespace desktopentry {
namespace {

// Characters that may only appear inside a quoted argument.
const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

// For example, "100%%" gives "100%", while "%f" or a trailing "%" gives nullopt.
std::optional<QString> expandFieldCodes(const QString& argument) {
    QString expanded;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        if (argument[i] != QLatin1Char('%')) {
            expanded += argument[i];
            continue;
        }
        // The entry asks for no file or URL arguments, so only a literal percent may occur.
        if (i + 1 >= argument.size() || argument[i + 1] != QLatin1Char('%'))
            return std::nullopt;
        expanded += QLatin1Char('%');
        ++i;
    }
    return expanded;
}

} // namespace

std::optional<QMap<QString, QString>> ReadGroup(const QByteArray& file) {
    // The text is split on LF only, so with CR LF lines each value keeps its CR, which
    // UnescapeString then rejects as a control character.
    const QStringList lines = QString::fromUtf8(file).split(QLatin1Char('\n'));
    QMap<QString, QString> values;
    bool inGroup = false;
    bool seenGroup = false;
    for (const QString& line : lines) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header stops collection, and a later [Desktop Entry] header resumes
            // it; a key repeated across the two parts is still rejected.
            inGroup = line == QLatin1String("[Desktop Entry]");
            seenGroup = seenGroup || inGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // A non-comment line without "=" rejects the whole file, even outside the group.
        if (equals < 0)
            return std::nullopt;
        if (!inGroup)
            continue;
        // The key is trimmed on both sides, but the value only at its start, so trailing spaces
        // are kept.
        const QString key = line.left(equals).trimmed();
        if (values.contains(key))
            return std::nullopt; // a key given twice is an invalid file
        // Spaces around the equals sign are not part of the value.
        QString value = line.mid(equals + 1);
        while (value.startsWith(QLatin1Char(' ')))
            value.remove(0, 1);
        values.insert(key, value);
    }
    // A file without the group gives nullopt, while an empty group gives an empty map.
    if (!seenGroup)
        return std::nullopt;
    return values;
}

std::optional<QString> UnescapeString(const QString& raw) {
    QString text;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // Raw tab, LF and CR count as control characters here and are rejected; only their escaped
        // forms are accepted.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
        if (c != QLatin1Char('\\')) {
            text += c;
            continue;
        }
        if (++i >= raw.size())
            return std::nullopt;
        switch (raw[i].unicode()) {
        case 's':
            text += QLatin1Char(' ');
            break;
        case 'n':
            text += QLatin1Char('\n');
            break;
        case 't':
            text += QLatin1Char('\t');
            break;
        case 'r':
            text += QLatin1Char('\r');
            break;
        case '\\':
            text += QLatin1Char('\\');
            break;
        default:
            return std::nullopt;
        }
    }
    return text;
}

// Unquoted spaces separate arguments, and runs of spaces collapse. For example, "\"/opt/a b\" x"
// gives ["/opt/a b", "x"], and "\"\"" gives one empty argument.
std::optional<QStringList> SplitExec(const QString& exec) {
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\')) {
                if (++i >= exec.size())
                    return std::nullopt;
                const QChar next = exec[i];
                // Inside quotes, a backslash may escape only " ` $ and \.
                if (next != QLatin1Char('"') && next != QLatin1Char('`') &&
                    next != QLatin1Char('$') && next != QLatin1Char('\\'))
                    return std::nullopt;
                current += next;
            } else {
                current += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ')) {
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inArgument = true;
        } else if (kReserved.contains(c)) {
            return std::nullopt;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // An unclosed quote rejects the whole value.
    if (quoted)
        return std::nullopt;
    if (inArgument)
        arguments << current;
    // Field codes are expanded after splitting, so "%%" inside quotes also becomes "%".
    QStringList expanded;
    for (const QString& argument : arguments) {
        const std::optional<QString> one = expandFieldCodes(argument);
        if (!one)
            return std::nullopt;
        expanded << *one;
    }
    return expanded;
}

std::optional<QStringList> ExecArguments(const QByteArray& file) {
    const auto group = ReadGroup(file);
    if (!group || !group->contains(QStringLiteral("Exec")))
        return std::nullopt;
    const auto exec = UnescapeString(group->value(QStringLiteral("Exec")));
    if (!exec)
        return std::nullopt;
    return SplitExec(*exec);
}

} // namespace desktopentry
