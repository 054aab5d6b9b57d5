// The decoding of the tray's reports: where the shell puts the mouse message, in pixels or
// twips, and how a scale that does not divide evenly rounds.
#include "controller/TrayReport.h"

#include <gtest/gtest.h>

namespace {

TEST(TrayReport, DecodesPixelsAndTwipsRoundingHalvesToEven) {
    const struct {
        int scaleMode;
        double x;
        double twipsPerPixel;
        int n;
    } cases[] = {
        {vbPixels, 515, 15, 515},    {vbPixels, 517, 15, 517},   {vbPixels, 515.5, 15, 516},
        {vbPixels, 516.5, 15, 516},  {vbPixels, 514.4, 15, 514}, {vbTwips, 7725, 15, 515},
        {vbTwips, 7755, 15, 517},    {vbTwips, 7732.5, 15, 516}, {vbTwips, 7717.5, 15, 514},
        {vbTwips, 7740, 15, 516},    {vbTwips, 6180, 12, 515},   {vbTwips, 6204, 12, 517},
        {vbTwips, 7724, 15, 515},    {vbTwips, -22.5, 15, -2},   {vbTwips, 0, 15, 0},
        {vbTwips, 1e300, 1e-300, 0}, {vbTwips, 7725, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.scaleMode << ", x " << c.x << ", "
                                        << c.twipsPerPixel << " twips a pixel");
        EXPECT_EQ(DecodeTrayReport(c.scaleMode, c.x, c.twipsPerPixel), c.n);
    }
}

} // namespace
