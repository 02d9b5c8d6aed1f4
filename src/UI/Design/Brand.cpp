/*
 * Builds the shared colours, gradients, fonts and animations behind the design tokens. Each
 * accessor holds its value in a function-local static and returns a reference to it, so the first
 * call pays for the construction and later calls hand out the same object. Palette colours pass
 * through the Display P3 conversion, and the gradients are put together from the converted
 * results. Springs and cubic curves both end up as an Animation, so views can treat them alike.
 */
#include "UI/Design/Brand.h"

#include "Platform/Image/DisplayP3.h"
#include "UI/Design/BrandPalette.h"
#include "UI/Design/SpringCurve.h"
#include "UI/Design/SystemFont.h"

#include <cmath>

namespace {

// One converted colour per palette entry, made on first use.
template <const P3Color& designed>
const QColor& shared()
{
    // Each palette entry is a template argument of its own, which gives it its own instantiation
    // and so its own static.
    static const QColor color = fromDisplayP3(designed.red, designed.green, designed.blue);
    return color;
}

QLinearGradient twoColorGradient(QPointF start, QPointF end, const QColor& first, const QColor& second)
{
    QLinearGradient gradient(start, end);
    // Makes the coordinates fractions of the filled shape, so one shared gradient suits shapes of
    // any size. Without it, (0, 0) to (1, 1) would span a single logical pixel each way.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, first);
    gradient.setColorAt(1, second);
    return gradient;
}

// QEasingCurve takes a plain function, so each spring token has its own.
constexpr SpringCurve kSnappySpring{0.28, 0.9};
constexpr SpringCurve kSmoothSpring{0.55, 0.85};
qreal snappyProgress(qreal fraction) { return kSnappySpring.progress(fraction); }
qreal smoothProgress(qreal fraction) { return kSmoothSpring.progress(fraction); }

// The spring supplies only the duration and the function only the progress, so both must come from
// the same token: kSnappySpring goes with snappyProgress. A mismatched pair would stop before or
// after its curve has settled.
Brand::Animation spring(const SpringCurve& spring, QEasingCurve::EasingFunction progress)
{
    QEasingCurve curve;
    curve.setCustomType(progress);
    // Rounds to the nearest millisecond: 0.4567 s becomes 457 ms.
    return {curve, std::chrono::milliseconds(std::lround(spring.settlingSeconds() * 1000))};
}

// The desktop's cubic ease curves: ease in and out (0.42, 0, 0.58, 1), ease out (0, 0, 0.58, 1).
Brand::Animation cubic(QPointF c1, QPointF c2, std::chrono::milliseconds duration)
{
    // The spline starts at (0, 0) by itself, so one segment ending at (1, 1) covers the whole
    // animation.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return {curve, duration};
}

} // namespace

namespace Brand {

const QColor& primary() { return shared<BrandPalette::primary>(); }
const QColor& primaryHigh() { return shared<BrandPalette::primaryHigh>(); }
const QColor& accent() { return shared<BrandPalette::accent>(); }
const QColor& destructive() { return shared<BrandPalette::destructive>(); }
const QColor& success() { return shared<BrandPalette::success>(); }
const QColor& warning() { return shared<BrandPalette::warning>(); }
const QColor& background() { return shared<BrandPalette::background>(); }
const QColor& surface() { return shared<BrandPalette::surface>(); }
const QColor& surfaceHigh() { return shared<BrandPalette::surfaceHigh>(); }
const QColor& trackVideo() { return shared<BrandPalette::trackVideo>(); }
const QColor& trackAudio() { return shared<BrandPalette::trackAudio>(); }
const QColor& trackMusic() { return shared<BrandPalette::trackMusic>(); }
const QColor& trackOverlay() { return shared<BrandPalette::trackOverlay>(); }

const QColor& standardRed()
{
    // Given directly as 8-bit sRGB, as are the green and the yellow below, so these skip
    // fromDisplayP3().
    static const QColor red(255, 69, 58);
    return red;
}

const QColor& standardGreen()
{
    static const QColor green(48, 209, 88);
    return green;
}

const QColor& standardYellow()
{
    static const QColor yellow(255, 214, 10);
    return yellow;
}

const QLinearGradient& primaryGradient()
{
    // primary() and accent() make their own statics on demand, so it does not matter which token
    // is asked for first.
    static const QLinearGradient gradient = twoColorGradient({0, 0}, {1, 1}, primary(), accent());
    return gradient;
}

const QLinearGradient& recordingPulse()
{
    static const QLinearGradient gradient = twoColorGradient({0, 0.5}, {1, 0.5}, destructive(), accent());
    return gradient;
}

namespace Typography {

const QFont& display()
{
    // Built on the first call and not at program start, because Qt needs its application object
    // before a QFont is made. The same holds for the other text styles.
    static const QFont font = systemFont(TextRole::largeTitle, FontDesign::rounded, QFont::Bold);
    return font;
}

const QFont& headline()
{
    static const QFont font = systemFont(TextRole::title3, FontDesign::standard, QFont::DemiBold);
    return font;
}

const QFont& body()
{
    static const QFont font = systemFont(TextRole::body);
    return font;
}

const QFont& callout()
{
    static const QFont font = systemFont(TextRole::callout, FontDesign::standard, QFont::Medium);
    return font;
}

const QFont& caption()
{
    static const QFont font = systemFont(TextRole::caption);
    return font;
}

const QFont& timecode()
{
    static const QFont font = systemFont(TextRole::title3, FontDesign::monospaced, QFont::DemiBold);
    return font;
}

} // namespace Typography

namespace Motion {

const Animation& snappy()
{
    static const Animation animation = spring(kSnappySpring, snappyProgress);
    return animation;
}

const Animation& smooth()
{
    static const Animation animation = spring(kSmoothSpring, smoothProgress);
    return animation;
}

const Animation& soft()
{
    // The control points are level with the curve's ends, so it starts and stops with no speed.
    static const Animation animation = cubic({0.42, 0}, {0.58, 1}, std::chrono::milliseconds(400));
    return animation;
}

const Animation& quick()
{
    // The first control point sits on the start, so the curve sets off at once, at a slope of 1 /
    // 0.58 or about 1.7, and slows to a stop.
    static const Animation animation = cubic({0, 0}, {0.58, 1}, std::chrono::milliseconds(180));
    return animation;
}

} // namespace Motion

} // namespace Brand
