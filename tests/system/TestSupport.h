#pragma once

#include "QtSupport.h"

#include <QString>
#include <QStringList>

namespace testsupport {

struct ProbeRun {
    int exitCode = -1;
    QStringList lines;
};

// Runs the probe program (or a copy of it) with `args` in the current environment.
ProbeRun RunProgram(const QString& program, const QStringList& args);
QString ProbePath();
// Copies the probe to folder/name, making the folder, and returns the new path.
QString CopyProbeAs(const QString& folder, const QString& name);

// An entry's text as another run of a program reads it from disk.
QString GetSettingFromDisk(const QString& application, const QString& section, const QString& key,
                           const QString& defaultText);

} // namespace testsupport
