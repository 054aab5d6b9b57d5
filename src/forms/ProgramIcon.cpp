#include "forms/ProgramIcon.h"

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/pellmora/pellmora-%1.png").arg(size), QSize(size, size));
    return icon;
}
