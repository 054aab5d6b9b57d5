/*
 * Builds the program's icons from bundled images at three sizes. The failed variant paints a
 * warning mark onto each image before adding it.
 */
#include "forms/ProgramIcon.h"

#include <QPainter>
#include <QPixmap>

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/pellmora/pellmora-%1.png").arg(size), QSize(size, size));
    return icon;
}

QIcon FailedProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48}) {
        QPixmap image = QPixmap(QStringLiteral(":/pellmora/pellmora-%1.png").arg(size));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // A filled disc with a white bar and dot: an exclamation mark, readable at 16 px.
        const qreal d = size * 0.6;
        // The disc covers 60% of the side and sits in the bottom-right corner: at 16 px, d is 9.6
        // and the disc starts at 6.4.
        const QRectF disc(size - d, size - d, d, d);
        painter.setPen(QPen(Qt::white, qMax(1.0, size / 16.0)));
        painter.setBrush(QColor(0xd0, 0x10, 0x10));
        painter.drawEllipse(disc);
        const qreal x = disc.center().x();
        // The bar and the dot share this width. It is at least 1.5 px so they stay visible at 16
        // px, where d / 6 is 1.6.
        const qreal w = qMax(1.5, d / 6);
        painter.fillRect(QRectF(x - w / 2, disc.top() + d * 0.18, w, d * 0.4), Qt::white);
        painter.fillRect(QRectF(x - w / 2, disc.top() + d * 0.68, w, w), Qt::white);
        painter.end();
        icon.addPixmap(image);
    }
    return icon;
}
