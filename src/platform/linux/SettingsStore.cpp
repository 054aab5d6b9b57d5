#include "platform/linux/SettingsStore.h"
#include "platform/SettingsStore.h"

#include "ProductInfo.h"
#include "platform/linux/UserConfig.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryFile>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <optional>

namespace platform {
namespace {

// Long enough for another instance to finish its save, short enough not to hang the window
// behind a lock that cannot be taken.
constexpr std::chrono::milliseconds kLockWait{3000};

// QLockFile's own wait doubles its pause after every try (100 ms, 200 ms, 400 ms...), so a
// writer behind a few others sleeps through its whole wait while each of their saves takes
// milliseconds, and its save fails. Short, even pauses give every writer its turn.
bool lockWithin(QLockFile& lock, std::chrono::milliseconds wait) {
    const QDeadlineTimer deadline(wait);
    while (!lock.tryLock(0)) {
        // Only a lock held by another is worth waiting for.
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

// The application name becomes a file name: anything that could leave the settings
// folder is refused rather than written somewhere else.
bool isFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar::Null);
}

bool isAddressable(const QString& application, const QString& section, const QString& key) {
    return isFileName(application) && !section.isEmpty() && !key.isEmpty();
}

// QSettings compares INI names with letter case on Linux; storing every name in lower
// case gives the case-blind lookup the program relies on.
QString entryKey(const QString& section, const QString& key) {
    return section.toLower() + QLatin1Char('/') + key.toLower();
}

using Entries = QList<std::pair<QString, QVariant>>;

Entries entriesOf(const QSettings& store) {
    Entries entries;
    for (const QString& key : store.allKeys())
        entries.append({key, store.value(key)});
    return entries;
}

bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.typeId() != b.typeId())
        return false;
    if (a == b)
        return true;
    // Types QVariant cannot compare (a foreign serialised object) count as kept.
    const int type = a.typeId();
    return type != QMetaType::QString && type != QMetaType::QStringList &&
           type != QMetaType::QByteArray;
}

bool sameEntries(const Entries& a, const Entries& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.first == y.first && sameValue(x.second, y.second);
    });
}

QDateTime modified(const QString& path) {
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

// QSettings keeps parsed files in memory and re-reads one only when its size or
// modification time changed, so every version of a file gets a later time than the last.
bool stampLaterThan(const QString& path, const QDateTime& previous) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDateTime stamp = QDateTime::currentDateTimeUtc();
    for (const QDateTime& other : {modified(path), previous})
        if (other.isValid())
            stamp = std::max(stamp, other.toUTC().addMSecs(1));
    return file.setFileTime(stamp, QFileDevice::FileModificationTime);
}

std::optional<QByteArray> readWhole(const QString& path) {
    if (!QFileInfo::exists(path))
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return content;
}

// The file's new content: the entry merged by QSettings into a draft copy, which must
// read back complete. QSettings writes through QSaveFile, which can keep a file cut short
// when the disk fills up (QTBUG-75077), so what it wrote is checked before it is used.
std::optional<QByteArray> mergedContent(const QString& path, const QByteArray& current,
                                        const QString& key, const QString& text) {
    QTemporaryFile draft(path + QLatin1String(".XXXXXX"));
    if (!draft.open() || draft.write(current) != current.size() || !draft.flush())
        return std::nullopt;
    const QString draftPath = draft.fileName();
    draft.close();

    Entries written;
    QDateTime writtenAt;
    {
        QSettings store(draftPath, QSettings::IniFormat);
        store.setValue(key, text);
        store.sync();
        if (store.status() == QSettings::AccessError || store.value(key) != text)
            return std::nullopt;
        written = entriesOf(store);
        writtenAt = modified(draftPath);
    }
    if (!stampLaterThan(draftPath, writtenAt))
        return std::nullopt;
    const QSettings reread(draftPath, QSettings::IniFormat);
    if (reread.status() != QSettings::NoError || !sameEntries(entriesOf(reread), written))
        return std::nullopt;
    return readWhole(draftPath);
}

} // namespace

QString SettingsFilePath(const QString& application) {
    return UserConfigFolder() + QLatin1Char('/') + QLatin1String(product::kId) + QLatin1Char('/') +
           application.toLower() + QLatin1String(".ini");
}

namespace {

bool saveEntry(const QString& application, const QString& section, const QString& key,
               const QString& text) {
    if (!isAddressable(application, section, key))
        return false;
    const QString path = SettingsFilePath(application);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // The lock QSettings itself takes, so every writer of this file waits its turn.
    QLockFile lock(path + QLatin1String(".lock"));
    if (!lockWithin(lock, kLockWait))
        return false;

    const std::optional<QByteArray> current = readWhole(path);
    if (!current)
        return false;
    const QDateTime previous = modified(path);
    const std::optional<QByteArray> merged =
        mergedContent(path, *current, entryKey(section, key), text);
    // The file is replaced whole and synced to disk before this returns, or left as it was.
    if (!merged || !WriteFileAtomically(path, *merged))
        return false;
    stampLaterThan(path, previous);
    return true;
}

QString readEntry(const QString& application, const QString& section, const QString& key,
                  const QString& defaultText) {
    if (!isAddressable(application, section, key))
        return defaultText;
    const QSettings store(SettingsFilePath(application), QSettings::IniFormat);
    const QString wanted = entryKey(section, key);
    QVariant value = store.value(wanted);
    // A name written by hand as the README spells it ("fullWalkMinutes") is the same entry.
    if (!value.isValid()) {
        const QStringList keys = store.allKeys();
        const auto it = std::find_if(keys.begin(), keys.end(), [&](const QString& k) {
            return k.compare(wanted, Qt::CaseInsensitive) == 0;
        });
        if (it != keys.end())
            value = store.value(*it);
    }
    if (!value.isValid())
        return defaultText;
    // A text with unquoted commas, as another tool may write it, reads as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1String(", "));
    return value.toString();
}

} // namespace

bool SaveSetting(const std::string& application, const std::string& section, const std::string& key,
                 const std::string& text) {
    return saveEntry(QString::fromStdString(application), QString::fromStdString(section),
                     QString::fromStdString(key), QString::fromStdString(text));
}

std::string GetSetting(const std::string& application, const std::string& section,
                       const std::string& key, const std::string& defaultText) {
    return readEntry(QString::fromStdString(application), QString::fromStdString(section),
                     QString::fromStdString(key), QString::fromStdString(defaultText))
        .toStdString();
}

} // namespace platform
