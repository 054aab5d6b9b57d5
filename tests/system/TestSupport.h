#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace testsupport {

// Points XDG_CONFIG_HOME (and HOME) into a fresh folder for the life of the object.
class TempConfigHome {
  public:
    TempConfigHome() : TempConfigHome(QDir::tempPath()) {}
    // The folder is made under `base`.
    explicit TempConfigHome(const QString& base);
    ~TempConfigHome();
    TempConfigHome(const TempConfigHome&) = delete;
    TempConfigHome& operator=(const TempConfigHome&) = delete;

    QString config() const { return root_.path() + QLatin1String("/config"); }
    QString home() const { return root_.path() + QLatin1String("/home"); }
    QString root() const { return root_.path(); }

  private:
    QTemporaryDir root_;
    std::optional<QByteArray> oldConfig_;
    std::optional<QByteArray> oldHome_;
};

// Makes every write of this process past `bytes` fail, as a full disk does; root is no
// exception. Lifted when the object goes.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};

QByteArray ReadFile(const QString& path);
void WriteFile(const QString& path, const QByteArray& content);
// Every file and folder below `folder`, relative to it, sorted.
QStringList ListTree(const QString& folder);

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
