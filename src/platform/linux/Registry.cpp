/*
 * Answers read-only registry key and value queries from a .reg text file named by an environment
 * variable. OpenKey parses the whole file again on every call and finds the key by its root and
 * case-folded path. It then hands that key's values to the open-key table under a new handle.
 * QueryValue looks names up in those values, and CloseKey drops the handle, so changes to the file
 * are seen only by keys opened afterwards.
 */
#include "platform/Registry.h"
#include "platform/OpenKeyTable.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstring>
#include <map>
#include <optional>
#include <utility>

namespace platform::registry {
namespace {

struct Value {
    std::uint32_t type = kTypeNone;
    QByteArray data;
};

// Value names and key paths are compared without letter case, as the registry does.
using Values = QHash<QString, Value>;
using KeyPath = std::pair<Key, QString>;
using Keys = std::map<KeyPath, Values>;

// Case folding is the one form in which every value name and key path is stored and looked up, so
// "Run" and "RUN" find the same entry.
QString Fold(const QString& name) {
    return name.toCaseFolded();
}

// Leading and trailing backslashes are dropped, so "\Software\X\" and "software\x" give the same
// path; an empty result names the root itself.
QString NormalisedPath(QString path) {
    while (path.startsWith(u'\\'))
        path.remove(0, 1);
    while (path.endsWith(u'\\'))
        path.chop(1);
    return Fold(path);
}

std::optional<Key> RootNamed(const QString& name) {
    static const QHash<QString, Key> roots = {
        {QStringLiteral("hkey_classes_root"), kClassesRoot},
        {QStringLiteral("hkcr"), kClassesRoot},
        {QStringLiteral("hkey_current_user"), kCurrentUser},
        {QStringLiteral("hkcu"), kCurrentUser},
        {QStringLiteral("hkey_local_machine"), kLocalMachine},
        {QStringLiteral("hklm"), kLocalMachine},
        {QStringLiteral("hkey_users"), kUsers},
        {QStringLiteral("hku"), kUsers},
    };
    // Full and short root names are both accepted, in any case; an unknown root gives nullopt, and
    // its section is skipped.
    const auto it = roots.constFind(Fold(name));
    if (it == roots.constEnd())
        return std::nullopt;
    return *it;
}

// Reads a "quoted" text with the .reg escapes \\ and \" from `line` at `pos`; leaves `pos`
// after the closing quote.
std::optional<QString> ReadQuoted(const QString& line, qsizetype& pos) {
    if (pos >= line.size() || line[pos] != u'"')
        return std::nullopt;
    QString text;
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == u'"') {
            ++pos;
            return text;
        }
        if (c == u'\\' && pos + 1 < line.size())
            ++pos;
        text += line[pos];
    }
    return std::nullopt; // no closing quote
}

std::optional<QByteArray> ReadHexBytes(const QString& list) {
    QByteArray bytes;
    for (const QString& item : list.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        // Each comma-separated item is hex; for example, "0a, ff" gives bytes 10 and 255, while
        // "100" exceeds a byte and fails the whole list.
        const uint byte = item.trimmed().toUInt(&ok, 16);
        if (!ok || byte > 0xff)
            return std::nullopt;
        bytes.append(char(byte));
    }
    return bytes;
}

std::optional<Value> ReadData(const QString& written) {
    Value value;
    if (written.startsWith(u'"')) {
        qsizetype pos = 0;
        const auto text = ReadQuoted(written, pos);
        // Any text after the closing quote makes the data malformed.
        if (!text || !written.mid(pos).trimmed().isEmpty())
            return std::nullopt;
        value.type = kTypeString;
        value.data = text->toLocal8Bit();
        value.data.append('\0'); // a string value holds its terminating NUL
        return value;
    }
    if (written.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QString digits = written.mid(6).trimmed();
        bool ok = false;
        const uint number = digits.toUInt(&ok, 16);
        // At most eight hex digits are accepted, so dword:ffffffff is the largest value.
        if (!ok || digits.size() > 8)
            return std::nullopt;
        value.type = kTypeDword;
        // Stored low byte first; for example, dword:00000102 gives the bytes 02 01 00 00.
        for (int i = 0; i < 4; ++i)
            value.data.append(char((number >> (8 * i)) & 0xff));
        return value;
    }
    if (written.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
        const qsizetype colon = written.indexOf(u':');
        if (colon < 0)
            return std::nullopt;
        const QString kind = written.left(colon).trimmed();
        if (kind.compare(QLatin1String("hex"), Qt::CaseInsensitive) == 0) {
            value.type = kTypeBinary;
        } else if (kind.size() > 5 && kind[3] == u'(' && kind.endsWith(u')')) {
            bool ok = false;
            value.type = kind.mid(4, kind.size() - 5).toUInt(&ok, 16);
            if (!ok)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        const auto bytes = ReadHexBytes(written.mid(colon + 1));
        if (!bytes)
            return std::nullopt;
        value.data = *bytes;
        return value;
    }
    return std::nullopt;
}

QStringList LogicalLines(const QString& text) {
    QStringList lines;
    QString pending;
    // Lines are joined only while they end in a backslash and hold a name=hex assignment; each
    // continuation is trimmed before it is appended.
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        pending += pending.isEmpty() ? line : line.trimmed();
        // Long hex lists are wrapped with a trailing backslash; nothing else is.
        const QString trimmed = pending.trimmed();
        const qsizetype eq = trimmed.indexOf(u'=');
        if (trimmed.endsWith(u'\\') && eq > 0 &&
            trimmed.mid(eq + 1).trimmed().startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            // The trailing backslash is dropped and the next physical line is added to this one.
            pending = trimmed.chopped(1);
            continue;
        }
        lines.append(pending);
        pending.clear();
    }
    if (!pending.isEmpty())
        lines.append(pending);
    return lines;
}

QString DecodeFile(const QByteArray& bytes) {
    // A UTF-16 little-endian byte-order mark selects UTF-16, a UTF-8 mark is skipped, and anything
    // else is read as UTF-8.
    if (bytes.startsWith("\xff\xfe")) {
        const QByteArray body = bytes.mid(2);
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData()),
                                  body.size() / 2);
    }
    if (bytes.startsWith("\xef\xbb\xbf"))
        return QString::fromUtf8(bytes.mid(3));
    return QString::fromUtf8(bytes);
}

// A key exists when it, or a key below it, is named in the file; malformed lines and
// sections under unknown roots are skipped, and deletion entries remove nothing because
// the view starts empty.
Keys ReadKeys() {
    Keys keys;
    // With the variable unset or the file unreadable, every key is missing, so OpenKey answers not
    // found.
    const QByteArray location = qgetenv(kFileVariable);
    if (location.isEmpty())
        return keys;
    QFile file(QString::fromLocal8Bit(location));
    if (!file.open(QIODevice::ReadOnly))
        return keys;

    Values* section = nullptr;
    for (const QString& raw : LogicalLines(DecodeFile(file.readAll()))) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            // Any header ends the previous section, so values after a skipped or deleting header
            // are ignored until the next valid one.
            section = nullptr;
            if (!line.endsWith(u']') || line.startsWith(QLatin1String("[-")))
                continue;
            const QString path = line.mid(1, line.size() - 2);
            const qsizetype slash = path.indexOf(u'\\');
            const auto root = RootNamed(slash < 0 ? path : path.left(slash));
            if (!root)
                continue;
            QString sub = NormalisedPath(slash < 0 ? QString() : path.mid(slash + 1));
            // Every parent path is added too, with no values; for example, [HKCU\A\B] also creates
            // A and the bare root, so those can be opened.
            section = &keys[{*root, sub}];
            while (!sub.isEmpty()) {
                const qsizetype up = sub.lastIndexOf(u'\\');
                sub = up < 0 ? QString() : sub.left(up);
                keys.try_emplace({*root, sub});
            }
            continue;
        }
        // Only quoted names and @ start a value line; @ is stored under the empty name.
        if (!section || (!line.startsWith(u'"') && !line.startsWith(u'@')))
            continue;
        qsizetype pos = 0;
        QString name;
        if (line.startsWith(u'@')) {
            pos = 1;
        } else {
            const auto quoted = ReadQuoted(line, pos);
            if (!quoted)
                continue;
            name = *quoted;
        }
        const QString rest = line.mid(pos).trimmed();
        if (!rest.startsWith(u'='))
            continue;
        // A later line with the same name replaces the earlier value, and unreadable data leaves
        // the name unset.
        if (const auto value = ReadData(rest.mid(1).trimmed()))
            section->insert(Fold(name), *value);
    }
    return keys;
}

// Qt's containers share their data, so a key's values are not copied by a lookup.
OpenKeyTable<Values>& Handles() {
    static OpenKeyTable<Values> handles;
    return handles;
}

} // namespace

long OpenKey(Key root, const std::string& subKey, std::uint32_t /*options*/,
             std::uint32_t /*access*/, Key* result) {
    if (!result)
        return kInvalidParameter;
    Keys keys = ReadKeys();
    const auto found = keys.find({root, NormalisedPath(QString::fromLocal8Bit(subKey))});
    if (found == keys.end())
        return kNotFound;
    *result = Handles().add(std::move(found->second));
    return kSuccess;
}

long QueryValue(Key key, const std::string& valueName, std::uint32_t* type, char* data,
                std::uint32_t* size) {
    const std::optional<Values> open = Handles().find(key);
    if (!open)
        return kInvalidHandle;
    const auto value = open->constFind(Fold(QString::fromLocal8Bit(valueName)));
    if (value == open->constEnd())
        return kNotFound;
    return HandOutValue(std::string_view(value->data.constData(), std::size_t(value->data.size())),
                        value->type, type, data, size);
}

long CloseKey(Key key) {
    // Succeeds only while the table still holds the handle.
    return Handles().take(key) ? kSuccess : kInvalidHandle;
}

} // namespace platform::registry
