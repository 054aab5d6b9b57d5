#pragma once

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <cmath>

// Window measures are kept in twips (1440 to the inch) so the layout keeps its proportions
// on any screen; Qt places widgets in device-independent pixels at the screen's logical DPI.
namespace forms {

inline constexpr double kTwipsPerInch = 1440.0;

inline QScreen* LayoutScreen() {
    return QGuiApplication::primaryScreen();
}

inline double TwipsPerPixelX() {
    const QScreen* screen = LayoutScreen();
    return kTwipsPerInch / (screen ? screen->logicalDotsPerInchX() : 96.0);
}

inline double TwipsPerPixelY() {
    const QScreen* screen = LayoutScreen();
    return kTwipsPerInch / (screen ? screen->logicalDotsPerInchY() : 96.0);
}

inline int TwipsToPixelsX(int twips) {
    return int(std::lround(twips / TwipsPerPixelX()));
}
inline int TwipsToPixelsY(int twips) {
    return int(std::lround(twips / TwipsPerPixelY()));
}

// Each measure is converted on its own, so a control's right edge may differ by a pixel
// from the converted sum; that keeps every stated width and height exact.
inline QRect TwipsToPixels(int left, int top, int width, int height) {
    return QRect(TwipsToPixelsX(left), TwipsToPixelsY(top), TwipsToPixelsX(width),
                 TwipsToPixelsY(height));
}

} // namespace forms
