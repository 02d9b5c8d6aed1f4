#include "UI/Design/Brand.h"

#include "Platform/Image/DisplayP3.h"
#include "UI/Design/BrandPalette.h"
#include "UI/Design/SpringCurve.h"
#include "TestSupport/WidgetApplication.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct ColorCase {
    const char* name;
    const QColor& (*token)();
    const P3Color& designed;
    P3Color table;
};

const ColorCase kColors[] = {
    {"primary", Brand::primary, BrandPalette::primary, {0.7, 0.38, 1.0}},
    {"primaryHigh", Brand::primaryHigh, BrandPalette::primaryHigh, {0.6, 0.3, 0.95}},
    {"accent", Brand::accent, BrandPalette::accent, {1.0, 0.42, 0.8}},
    {"destructive", Brand::destructive, BrandPalette::destructive, {0.96, 0.27, 0.32}},
    {"success", Brand::success, BrandPalette::success, {0.2, 0.82, 0.52}},
    {"warning", Brand::warning, BrandPalette::warning, {1.0, 0.75, 0.25}},
    {"background", Brand::background, BrandPalette::background, {0.05, 0.05, 0.08}},
    {"surface", Brand::surface, BrandPalette::surface, {0.08, 0.08, 0.12}},
    {"surfaceHigh", Brand::surfaceHigh, BrandPalette::surfaceHigh, {0.12, 0.12, 0.16}},
    {"trackVideo", Brand::trackVideo, BrandPalette::trackVideo, {0.42, 0.55, 0.95}},
    {"trackAudio", Brand::trackAudio, BrandPalette::trackAudio, {0.36, 0.78, 0.5}},
    {"trackMusic", Brand::trackMusic, BrandPalette::trackMusic, {0.65, 0.42, 0.95}},
    {"trackOverlay", Brand::trackOverlay, BrandPalette::trackOverlay, {0.98, 0.62, 0.3}},
};

TEST(Brand, ColorsAreTheDesignedDisplayP3ValuesConvertedToSrgb)
{
    for (const ColorCase& c : kColors) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.designed, c.table);
        const QColor expected = fromDisplayP3(c.table.red, c.table.green, c.table.blue);
        EXPECT_EQ(c.token(), expected);
        EXPECT_EQ(c.token().alphaF(), 1.0f);
        EXPECT_EQ(&c.token(), &c.token()) << "made once and shared";
    }
    EXPECT_EQ(Brand::background().red(), Brand::background().green());
    EXPECT_EQ(Brand::surface().red(), Brand::surface().green());
}

// Display P3 to sRGB by the published primaries: both spaces share the sRGB transfer
// curve and the D65 white, so linear P3 -> XYZ -> linear sRGB, then encode.
double toLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double toEncoded(double v)
{
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

TEST(Brand, AnInGamutColorMatchesAnIndependentConversion)
{
    const double p3ToXyz[3][3] = {{0.4865709, 0.2656677, 0.1982173},
                                  {0.2289746, 0.6917385, 0.0792869},
                                  {0.0000000, 0.0451134, 1.0439444}};
    const double xyzToSrgb[3][3] = {{3.2404542, -1.5371385, -0.4985314},
                                    {-0.9692660, 1.8760108, 0.0415560},
                                    {0.0556434, -0.2040259, 1.0572252}};
    const double p3[3] = {toLinear(0.42), toLinear(0.55), toLinear(0.95)};  // trackVideo
    double xyz[3] = {};
    double srgb[3] = {};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            xyz[i] += p3ToXyz[i][k] * p3[k];
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k)
            srgb[i] += xyzToSrgb[i][k] * xyz[k];
        srgb[i] = toEncoded(srgb[i]);
    }
    const QColor token = Brand::trackVideo();
    EXPECT_NEAR(token.redF(), srgb[0], 0.002);
    EXPECT_NEAR(token.greenF(), srgb[1], 0.002);
    EXPECT_NEAR(token.blueF(), srgb[2], 0.002);
    EXPECT_NEAR(srgb[0], 0.383, 0.001) << "the reference itself, so a wrong matrix shows";
}

QRgb probe(const QGradient& gradient, QPoint at)
{
    QImage canvas(200, 40, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.fillRect(QRect(0, 0, 200, 40), gradient);
    painter.end();
    return canvas.pixel(at);
}

void expectNear(QRgb actual, const QColor& expected, int tolerance)
{
    EXPECT_NEAR(qRed(actual), expected.red(), tolerance);
    EXPECT_NEAR(qGreen(actual), expected.green(), tolerance);
    EXPECT_NEAR(qBlue(actual), expected.blue(), tolerance);
}

TEST(Brand, GradientsRunAcrossTheShapeTheyFill)
{
    {
        SCOPED_TRACE("recording pulse: destructive on the left, accent on the right");
        expectNear(probe(Brand::recordingPulse(), {0, 20}), Brand::destructive(), 3);
        expectNear(probe(Brand::recordingPulse(), {199, 20}), Brand::accent(), 3);
        EXPECT_EQ(probe(Brand::recordingPulse(), {100, 0}), probe(Brand::recordingPulse(), {100, 39}));
    }
    {
        SCOPED_TRACE("primary gradient: top-left to bottom-right");
        expectNear(probe(Brand::primaryGradient(), {0, 0}), Brand::primary(), 3);
        expectNear(probe(Brand::primaryGradient(), {199, 39}), Brand::accent(), 3);
    }
}

TEST(Brand, TimecodeDigitsAllHaveOneWidth)
{
    ensureDarkWidgetApplication();
    const QFont& timecode = Brand::Typography::timecode();
    EXPECT_EQ(QFontInfo(timecode).family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(timecode.weight(), QFont::DemiBold);
    const QFontMetricsF metrics(timecode);
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("00:01.000")),
              metrics.horizontalAdvance(QStringLiteral("11:11.111")));
    // A monospaced design: even letters of different shapes share one advance, which
    // the proportional interface font does not.
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("iiii")), metrics.horizontalAdvance(QStringLiteral("MMMM")));
    const QFontMetricsF body(Brand::Typography::body());
    EXPECT_NE(body.horizontalAdvance(QStringLiteral("iiii")), body.horizontalAdvance(QStringLiteral("MMMM")));
}

TEST(Brand, TextStylesKeepTheirSizesAndWeights)
{
    ensureDarkWidgetApplication();
    struct Case {
        const char* name;
        const QFont& font;
        int pixelSize;
        QFont::Weight weight;
    };
    const Case cases[] = {
        {"display", Brand::Typography::display(), 26, QFont::Bold},
        {"headline", Brand::Typography::headline(), 15, QFont::DemiBold},
        {"body", Brand::Typography::body(), 13, QFont::Normal},
        {"callout", Brand::Typography::callout(), 12, QFont::Medium},
        {"caption", Brand::Typography::caption(), 10, QFont::Normal},
        {"timecode", Brand::Typography::timecode(), 15, QFont::DemiBold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.font.pixelSize(), c.pixelSize);
        EXPECT_EQ(c.font.weight(), c.weight);
    }
}

double overshoot(const QEasingCurve& curve)
{
    double peak = 0;
    for (int i = 0; i <= 1000; ++i)
        peak = std::max(peak, curve.valueForProgress(i / 1000.0));
    return peak - 1;
}

TEST(Brand, SpringsOvershootMoreWithLessDamping)
{
    const double lessDamped = SpringCurve(0.55, 0.85).position(0.55 / 2 / std::sqrt(1 - 0.85 * 0.85)) - 1;
    const double moreDamped = SpringCurve(0.55, 0.9).position(0.55 / 2 / std::sqrt(1 - 0.9 * 0.9)) - 1;
    EXPECT_NEAR(lessDamped, std::exp(-0.85 * M_PI / std::sqrt(1 - 0.85 * 0.85)), 1e-9) << "peak of a damped spring";
    EXPECT_GT(lessDamped, moreDamped);
    EXPECT_GT(moreDamped, 0);

    const Brand::Animation& smooth = Brand::Motion::smooth();   // damping 0.85
    const Brand::Animation& snappy = Brand::Motion::snappy();   // damping 0.9
    EXPECT_GT(overshoot(smooth.curve), overshoot(snappy.curve));
    EXPECT_GT(overshoot(snappy.curve), 0);
    for (const Brand::Animation* spring : {&smooth, &snappy}) {
        EXPECT_EQ(spring->curve.valueForProgress(0), 0);
        EXPECT_EQ(spring->curve.valueForProgress(1), 1);
    }
    EXPECT_GT(smooth.duration, snappy.duration) << "a slower response settles later";
}

TEST(Brand, TimedCurvesEaseOverTheirDurations)
{
    const Brand::Animation& soft = Brand::Motion::soft();
    const Brand::Animation& quick = Brand::Motion::quick();
    EXPECT_EQ(soft.duration, std::chrono::milliseconds(400));
    EXPECT_EQ(quick.duration, std::chrono::milliseconds(180));
    EXPECT_NEAR(soft.curve.valueForProgress(0.5), 0.5, 1e-3) << "symmetric ease in and out";
    EXPECT_LT(soft.curve.valueForProgress(0.2), 0.2);
    EXPECT_GT(quick.curve.valueForProgress(0.2), 0.2) << "an ease out starts fast";
    EXPECT_NEAR(quick.curve.valueForProgress(1), 1, 1e-9);
}

} // namespace
