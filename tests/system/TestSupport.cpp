#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace testsupport {
namespace {

std::optional<QByteArray> readEnv(const char* name) {
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

void restoreEnv(const char* name, const std::optional<QByteArray>& value) {
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

} // namespace

TempConfigHome::TempConfigHome(const QString& base)
    : root_(base + QLatin1String("/pellmora-test-XXXXXX")), oldConfig_(readEnv("XDG_CONFIG_HOME")),
      oldHome_(readEnv("HOME")) {
    EXPECT_TRUE(root_.isValid());
    QDir().mkpath(home());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config()));
    qputenv("HOME", QFile::encodeName(home()));
}

TempConfigHome::~TempConfigHome() {
    restoreEnv("XDG_CONFIG_HOME", oldConfig_);
    restoreEnv("HOME", oldHome_);
}

FileSizeLimit::FileSizeLimit(long bytes) {
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending us
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(bytes);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_DFL);
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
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
    entries.sort();
    return entries;
}

ProbeRun RunProgram(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    ProbeRun run;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "probe did not finish: " << program.toStdString();
        return run;
    }
    run.exitCode = process.exitCode();
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    run.lines = out.split(QLatin1Char('\n'));
    if (!run.lines.isEmpty() && run.lines.last().isEmpty())
        run.lines.removeLast();
    return run;
}

QString ProbePath() {
    return QStringLiteral(SYSTEM_PROBE);
}

QString CopyProbeAs(const QString& folder, const QString& name) {
    QDir().mkpath(folder);
    const QString target = folder + QLatin1Char('/') + name;
    EXPECT_TRUE(QFile::copy(ProbePath(), target)) << target.toStdString();
    return target;
}

QString GetSettingFromDisk(const QString& application, const QString& section, const QString& key,
                           const QString& defaultText) {
    const ProbeRun run =
        RunProgram(ProbePath(), {QStringLiteral("get"), application, section, key, defaultText});
    EXPECT_EQ(run.exitCode, 0);
    return QString::fromUtf8(QByteArray::fromHex(run.lines.value(0).toLatin1()));
}

} // namespace testsupport
