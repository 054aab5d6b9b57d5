#pragma once

#include "Environment.h"
#include "TempFolder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace testsupport {

// Points XDG_CONFIG_HOME (and HOME) into a fresh folder for the life of the object, so the
// settings store and the start-with-login entry of a test start empty and stay its own.
class TempConfigHome {
  public:
    TempConfigHome();
    // The folder is made in `base` instead of the system's temporary folder.
    explicit TempConfigHome(const QString& base);
    TempConfigHome(const TempConfigHome&) = delete;
    TempConfigHome& operator=(const TempConfigHome&) = delete;

    QString root() const { return QString::fromStdString(root_.path()); }
    QString config() const { return root() + QLatin1String("/config"); }
    QString home() const { return root() + QLatin1String("/home"); }

  private:
    TempFolder root_;
    ScopedEnv config_;
    ScopedEnv home_;
};

QByteArray ReadFile(const QString& path);
// Writes `content` to `path`, making missing folders first; a failure fails the test.
void WriteFile(const QString& path, const QByteArray& content);
// Every file and folder below `folder`, relative to it, sorted; hidden ones included.
QStringList ListTree(const QString& folder);

} // namespace testsupport
