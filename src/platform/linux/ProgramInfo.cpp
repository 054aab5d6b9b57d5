/*
 * Finds the running executable's path, folder and names. It asks Qt first; on Linux, before an
 * application object exists, it reads the /proc/self/exe link instead. The program:: functions
 * give the same answers as std::string, and every call looks again.
 */
#include "platform/linux/ProgramInfo.h"
#include "platform/Program.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {

QString ExecutableFilePath() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
#if defined(Q_OS_LINUX)
    // Qt only answers once an application object exists; tools and tests may ask earlier.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
#else
    return {};
#endif
}

QString ProgramFolder() {
    const QString path = ExecutableFilePath();
    // An empty path stays empty instead of becoming the current folder.
    return path.isEmpty() ? QString() : QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

QString ExecutableFileName() {
    return QFileInfo(ExecutableFilePath()).fileName();
}

QString ExecutableBaseName() {
    QString name = ExecutableFileName();
#ifdef _WIN32
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
#endif
    return name;
}

} // namespace platform

namespace platform::program {

std::string FilePath() {
    return ExecutableFilePath().toStdString();
}

std::string Folder() {
    return ProgramFolder().toStdString();
}

std::string BaseName() {
    return ExecutableBaseName().toStdString();
}

} // namespace platform::program
