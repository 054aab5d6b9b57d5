/*
 * Qt file helpers for tests, and TempConfigHome's constructors, which make the temporary folder
 * first and then point XDG_CONFIG_HOME and HOME into it.
 */
#include "QtSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace testsupport {

TempConfigHome::TempConfigHome() : TempConfigHome(QDir::tempPath()) {}

// root_ is declared before config_ and home_, so it is built first and their paths can come from
// it.
TempConfigHome::TempConfigHome(const QString& base)
    : root_(base.toStdString()), config_("XDG_CONFIG_HOME", root_ / "config"),
      home_("HOME", root_ / "home") {
    // Only the home folder is made here; the config folder is not.
    QDir().mkpath(home());
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

QStringList ListTree(const QString& folder) {
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    // Sorting makes the result independent of the order in which the directory is walked.
    entries.sort();
    return entries;
}

} // namespace testsupport
