#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The per-user configuration folder ($XDG_CONFIG_HOME, else ~/.config), looked up at
// every call so a changed environment takes effect at once.
QString UserConfigFolder();

// Replaces `path` with `content` so that readers see the old file or the new one, never
// a part; the data is on disk when this returns true. The folder must exist.
bool WriteFileAtomically(const QString& path, const QByteArray& content);

} // namespace platform
