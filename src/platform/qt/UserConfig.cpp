/*
 * Finds the per-user config folder and replaces files whole through QSaveFile's write-then-rename.
 */
#include "platform/qt/UserConfig.h"

#include <QSaveFile>
#include <QStandardPaths>

namespace platform {

QString UserConfigFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

bool WriteFileAtomically(const QString& path, const QByteArray& content) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(content) != content.size()) {
        // A short write discards the temporary, so the old file stays.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace platform
