#include "controller/TrayReport.h"

#include <cmath>
#include <limits>

int DecodeTrayReport(int scaleMode, double x, double twipsPerPixelX) {
    const double n = scaleMode == vbPixels ? x : x / twipsPerPixelX;
    if (!std::isfinite(n) || std::abs(n) > std::numeric_limits<int>::max())
        return 0;
    double whole = std::round(n); // halves away from zero...
    if (std::abs(n - std::trunc(n)) == 0.5)
        whole = 2.0 * std::round(n / 2.0); // ...except that a half goes to the even neighbour
    return int(whole);
}
