#include "platform/linux/UserConfig.h"

#include <QSaveFile>
#include <QStandardPaths>

namespace platform {

QString UserConfigFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

bool WriteFileAtomically(const QString& path, const QByteArray& content) {
    QSaveFile file(path);
    // Unbuffered, so a short write shows here: commit() does not notice a failed final
    // flush and would put the cut-short file in place (QTBUG-75077).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace platform
