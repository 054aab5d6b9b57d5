#pragma once

// Scale modes a window measures its mouse coordinates in.
inline constexpr int vbTwips = 1;
inline constexpr int vbPixels = 3;

// The tray's mouse message number from the X of a mouse-move report: X itself in pixel
// scale, otherwise X over the screen's twips per pixel; rounded to the nearest whole
// number, halves to the even one. 0 for an X that has no such number.
int DecodeTrayReport(int scaleMode, double x, double twipsPerPixelX);
