/*
 * Builds the control font: the application font at 8.25 pt, semi-condensed.
 */
#include "forms/WindowFont.h"

#include <QApplication>

QFont WindowFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(8.25);
    font.setStretch(QFont::SemiCondensed);
    return font;
}
