/*
 * Checks image colour filters by running them on small solid-colour images and comparing a
 * resulting pixel with a stored value. The table tests pass their rows to runCases, which builds a
 * fresh image per row, so no state carries over from one row to the next. The white balance test
 * skips images and checks the computed channel gains directly.
 */
#include "Platform/Image/ColorFilters.h"

#include <gtest/gtest.h>

#include <QColor>

#include <functional>
#include <vector>

// Golden values pin the documented formulas of ColorFilters.h; they were computed
// independently of the kernels, in double precision.
namespace {

Image onePixel(QRgb premultiplied)
{
    // Six identical pixels in two rows, so a filter has to cover more than the first pixel for the
    // check at (2, 1) to pass. The integer fill stores the value as given, without premultiplying
    // it.
    QImage q(3, 2, QImage::Format_ARGB32_Premultiplied);
    q.fill(premultiplied);
    return Image(q);
}

// Both colours are premultiplied, so no channel may exceed alpha. The filter changes the image in
// place.
struct FilterCase {
    const char* name;
    std::function<void(Image&)> filter;
    QRgb input;
    QRgb expected;
};

void runCases(const std::vector<FilterCase>& cases)
{
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = onePixel(c.input);
        c.filter(image);
        // The last column of the last row shows that the filter reached the end of the image. The
        // tolerance of 1 absorbs 8-bit rounding, as when 127.5 may land on 127 or 128.
        const QRgb p = image.pixel(2, 1);
        EXPECT_NEAR(qRed(p), qRed(c.expected), 1);
        EXPECT_NEAR(qGreen(p), qGreen(c.expected), 1);
        EXPECT_NEAR(qBlue(p), qBlue(c.expected), 1);
        EXPECT_NEAR(qAlpha(p), qAlpha(c.expected), 1);
    }
}

} // namespace

TEST(ColorFilters, ToneAndColorFormulasMatchGoldenValues)
{
    using namespace ColorFilters;
    // In the half-transparent row, 64 at alpha 128 is about 128 straight; one stop brighter gives
    // 176, and premultiplying again gives 88.
    runCases({
        {"+1 EV in linear light", [](Image& i) { exposure(i, 1); }, qRgb(128, 128, 128), qRgb(176, 176, 176)},
        {"-1 EV", [](Image& i) { exposure(i, -1); }, qRgb(255, 64, 0), qRgb(188, 44, 0)},
        {"exposure keeps alpha", [](Image& i) { exposure(i, 1); }, qRgba(64, 64, 64, 128), qRgba(88, 88, 88, 128)},
        {"saturation 0 gives luminance", [](Image& i) { colorControls(i, 0, 0, 1); }, qRgb(255, 0, 0), qRgb(54, 54, 54)},
        {"contrast 1.2 about half", [](Image& i) { colorControls(i, 1, 0, 1.2); }, qRgb(200, 100, 50), qRgb(214, 95, 35)},
        {"vibrance 1", [](Image& i) { vibrance(i, 1); }, qRgb(200, 100, 50), qRgb(234, 93, 22)},
        {"vibrance keeps grey", [](Image& i) { vibrance(i, 1); }, qRgb(128, 128, 128), qRgb(128, 128, 128)},
        {"4000 K target warms", [](Image& i) { temperatureAndTint(i, {6500, 0}, {4000, 0}); }, qRgb(128, 128, 128), qRgb(147, 124, 94)},
        {"5500 K, tint -30", [](Image& i) { temperatureAndTint(i, {6500, 0}, {5500, -30}); }, qRgb(128, 128, 128), qRgb(132, 128, 117)},
        {"tint +150 is magenta", [](Image& i) { temperatureAndTint(i, {6500, 0}, {6500, 150}); }, qRgb(128, 128, 128), qRgb(135, 125, 135)},
        {"same white changes nothing", [](Image& i) { temperatureAndTint(i, {6500, 0}, {6500, 0}); }, qRgb(90, 160, 30), qRgb(90, 160, 30)},
        {"highlights pulled down", [](Image& i) { highlightShadow(i, 0.3, 0.5); }, qRgb(255, 255, 255), qRgb(166, 166, 166)},
        {"shadows lifted", [](Image& i) { highlightShadow(i, 0.3, 0.5); }, qRgb(64, 64, 64), qRgb(90, 90, 90)},
        {"neutral amounts", [](Image& i) { highlightShadow(i, 1, 0); }, qRgb(64, 64, 64), qRgb(64, 64, 64)},
        {"black stays black", [](Image& i) { highlightShadow(i, 0.3, 1); }, qRgb(0, 0, 0), qRgb(0, 0, 0)},
    });
}

TEST(ColorFilters, MatrixAndClampWorkOnStraightColor)
{
    using namespace ColorFilters;
    const Vector4 r{1, 0, 0, 0}, g{0, 1, 0, 0}, b{0, 0, 1, 0}, none{0, 0, 0, 0};
    // Halving alpha leaves straight red at 200 but stores it as 100. The bias is a fraction of
    // full scale: 0.2 * 255 = 51.
    runCases({
        {"alpha scaled to half", [&](Image& i) { colorMatrix(i, r, g, b, {0, 0, 0, 0.5f}, none); }, qRgb(200, 100, 50), qRgba(100, 50, 25, 128)},
        {"keep red only", [&](Image& i) { colorMatrix(i, r, none, none, {0, 0, 0, 1}, none); }, qRgb(200, 100, 50), qRgb(200, 0, 0)},
        {"bias adds", [&](Image& i) { colorMatrix(i, r, g, b, {0, 0, 0, 1}, {0.2f, 0, 0, 0}); }, qRgb(0, 0, 0), qRgb(51, 0, 0)},
        {"clamp lifts to 0.7", [](Image& i) { clamp(i, {0.7f, 0.7f, 0.7f, 0}, {1, 1, 1, 1}); }, qRgb(255, 128, 0), qRgb(255, 179, 179)},
    });
}

TEST(ColorFilters, WhiteBalanceGainsKeepLuminanceAndTurnWithTemperature)
{
    // 6500 must stay out of this list: equal whites give equal gains, which fail both strict
    // comparisons.
    for (const double target : {2500.0, 4000.0, 5500.0, 8000.0, 12000.0}) {
        SCOPED_TRACE(target);
        const auto gains = ColorFilters::whiteBalanceGains({6500, 0}, {target, 0});
        // The weights sum to 1, so a weighted gain of 1 keeps the linear luminance of a grey.
        EXPECT_NEAR(0.2126 * gains[0] + 0.7152 * gains[1] + 0.0722 * gains[2], 1.0, 1e-9);
        if (target < 6500) {
            EXPECT_GT(gains[0], gains[2]) << "a lower target temperature warms";
        } else {
            EXPECT_LT(gains[0], gains[2]) << "a higher target temperature cools";
        }
    }
}
