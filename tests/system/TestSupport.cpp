/*
 * Runs the probe executable as a child process and gathers its exit code and output lines.
 * GetSettingFromDisk uses this to read one setting in a separate process, decoding the hex line
 * printed by the probe's get command. CopyProbeAs lets tests start the probe under another name.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace testsupport {

ProbeRun RunProgram(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    ProbeRun run;
    // A timeout or crash adds a failure and returns exitCode -1 with no lines.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "probe did not finish: " << program.toStdString();
        return run;
    }
    run.exitCode = process.exitCode();
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    run.lines = out.split(QLatin1Char('\n'));
    // Output ending in a newline splits with an empty last item, so "a\nb\n" gives {"a", "b"}.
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
    // With no output line, value(0) yields empty text, which decodes to "".
    return QString::fromUtf8(QByteArray::fromHex(run.lines.value(0).toLatin1()));
}

} // namespace testsupport
