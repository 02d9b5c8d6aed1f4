/*
 * Works out where things go in one composed frame, from numbers alone and without keeping state.
 * frameRect fits the recording into the padded canvas, and contentRect takes such a rectangle and
 * removes the room its chrome needs. The other functions derive the cover scale, gradient line,
 * shadow bitmap, tilted corners and effect amounts. Looks may carry extreme numbers, so divisors
 * taken from sizes are kept above zero and conversions to integers are limited first.
 */
#include "Compositor/FrameLayout.h"

#include "Math/Numeric.h"
#include "Platform/Image/Generators.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace FrameLayout {
namespace {

struct Device {
    double aspect;  // width / height
    // Bezel thickness as a share of the body's shorter side.
    double bezelFactor;
};

std::optional<Device> deviceOf(Chrome chrome)
{
    switch (chrome) {
    case Chrome::iPhone15Pro:
    case Chrome::iPhone15:
        return Device{6.0 / 13.0, 0.035};
    case Chrome::iPadPro:
        return Device{0.75, 0.028};
    case Chrome::pixel8:
        return Device{0.45, 0.03};
    case Chrome::none:
    case Chrome::windowBar:
    case Chrome::browserBar:
        break;
    }
    return std::nullopt;
}

} // namespace

std::int64_t truncatedInteger(double value)
{
    // Lies below the std::int64_t maximum of about 9.2e18, so the cast stays defined. NaN is
    // caught first, because converting it to an integer is undefined.
    constexpr double kLimit = 4.0e18;
    return std::isnan(value) ? 0 : static_cast<std::int64_t>(clamp(value, -kLimit, kLimit));
}

QRect pixelRect(const QRectF& rect)
{
    // The limit of a million either way keeps both the int cast and the subtractions below from
    // overflowing.
    const auto edge = [](double v) { return static_cast<int>(std::lround(std::clamp(v, -1.0e6, 1.0e6))); };
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width()) ||
        !std::isfinite(rect.height())) {
        return {};
    }
    // Edges are rounded, not sizes, so rectangles that share an edge still meet. With x 0.4 and
    // width 10.2 the edges round to 0 and 11, giving width 11, where rounding the width alone
    // would give 10.
    const int left = edge(rect.left());
    const int top = edge(rect.top());
    return {left, top, edge(rect.right()) - left, edge(rect.bottom()) - top};
}

QRectF sourceRect(const QRectF& zoom, QSizeF sourceSize)
{
    return {zoom.x() * sourceSize.width(), zoom.y() * sourceSize.height(), zoom.width() * sourceSize.width(),
            zoom.height() * sourceSize.height()};
}

QRectF frameRect(QSizeF canvas, double paddingFraction, QSizeF source)
{
    const double p = paddingFraction;
    const double w = canvas.width();
    const double h = canvas.height();
    // Canvas 1920 x 1080 with padding 0.1 leaves 1536 x 864 at (192, 108). A 4:3 source is
    // narrower than that, so it takes the full height: 864 high, 1152 wide, with x at 960 - 576 =
    // 384.
    const QRectF available(p * w, p * h, w * (1 - 2 * p), h * (1 - 2 * p));
    const double aspect = source.width() / std::max(source.height(), 1.0);
    const double availableAspect = available.width() / std::max(available.height(), 1.0);
    if (availableAspect < aspect) {
        const double height = available.width() / std::max(aspect, 0.0001);
        return {available.x(), available.center().y() - height / 2, available.width(), height};
    }
    // Also taken when either aspect is NaN.
    const double width = aspect * available.height();
    return {available.center().x() - width / 2, available.y(), width, available.height()};
}

QRectF contentRect(Chrome chrome, const QRectF& frame, double scale)
{
    switch (chrome) {
    case Chrome::none:
        return frame;
    case Chrome::windowBar:
        // With y down, a larger top coordinate takes the bar's strip off the top; the sides and
        // the bottom stay where they are.
        return frame.adjusted(0, 28 * scale, 0, 0);
    case Chrome::browserBar:
        return frame.adjusted(0, 52 * scale, 0, 0);
    default:
        break;
    }
    // The chromes that are no device have returned above, so there is a value here. A new chrome
    // without a device entry needs its own case in the switch, or this dereferences an empty
    // optional.
    const Device device = *deviceOf(chrome);
    // The body takes the frame's height first and shrinks if that makes it too wide. An iPadPro in
    // a 300 x 1000 frame would be 750 wide, so it becomes 300 x 400, with a bezel of 0.028 * 300 =
    // 8.4 on each side.
    double width = device.aspect * frame.height();
    double height = frame.height();
    if (frame.width() < width) {
        width = frame.width();
        height = width / device.aspect;
    }
    const QRectF body(frame.center().x() - width / 2, frame.center().y() - height / 2, width, height);
    const double bezel = device.bezelFactor * std::min(width, height);
    return body.adjusted(bezel, bezel, -bezel, -bezel);
}

Fill scaleToFill(QSizeF from, QSizeF into)
{
    // The larger ratio covers both sides, and the excess is split evenly as a negative offset.
    // From 100 x 100 into 200 x 100 the ratios are 2 and 1, so the scale is 2 and the offset (0,
    // -50).
    const double s = std::max(into.width() / std::max(from.width(), 1.0), into.height() / std::max(from.height(), 1.0));
    return {s, QPointF((into.width() - s * from.width()) / 2, (into.height() - s * from.height()) / 2)};
}

std::array<QPointF, 2> gradientLine(QSizeF canvas, double angleDegrees)
{
    const double theta = angleDegrees * std::numbers::pi / 180;
    const double half = std::max(canvas.width(), canvas.height()) * 0.5;
    const QPointF centre(canvas.width() / 2, canvas.height() / 2);
    // The longer side sets the length, so the line can pass the canvas edges. For 1920 x 1080 at
    // angle 0 it runs from (960, 1500) down to (960, -420).
    const QPointF along(half * std::sin(theta), -half * std::cos(theta));
    return {centre - along, centre + along};
}

ShadowPlacement shadowPlacement(const QRectF& rect, double radius, QPointF offset, double cornerRadius)
{
    ShadowPlacement placement;
    // Sigma is half the radius, so the margin is four sigmas plus 8 pixels: radius 20 gives sigma
    // 10 and margin 48.
    placement.margin = truncatedInteger(2 * radius + 8);
    // Summed as doubles and limited afterwards; adding a saturated margin twice in integers could
    // overflow.
    placement.bitmapWidth = truncatedInteger(std::trunc(rect.width()) + 2.0 * placement.margin);
    placement.bitmapHeight = truncatedInteger(std::trunc(rect.height()) + 2.0 * placement.margin);
    placement.sigma = radius * 0.5;
    placement.cornerRadius = Generators::clampedCornerRadius(cornerRadius, rect.width(), rect.height());
    // The vertical offset is subtracted because y points up here: a positive one moves the shadow
    // down.
    placement.origin = QPointF(rect.x() - static_cast<double>(placement.margin) + offset.x(),
                               rect.y() - static_cast<double>(placement.margin) - offset.y());
    return placement;
}

QPointF Perspective::forward(QPointF point) const
{
    // u runs from left to right and v from bottom to top, so the middle of the source lands on the
    // average of the four corners.
    const double u = (point.x() - source.x()) / std::max(source.width(), 1.0);
    const double v = (point.y() - source.y()) / std::max(source.height(), 1.0);
    return (bottomLeft * (1 - u) + bottomRight * u) * (1 - v) + (topLeft * (1 - u) + topRight * u) * v;
}

Perspective perspective(const QRectF& rect, double tiltX, double tiltY, double depth, QSizeF canvas)
{
    const double tx = clamp(tiltX, -1.0, 1.0);
    const double ty = clamp(tiltY, -1.0, 1.0);
    const double d = clamp(depth, 0.0, 1.0);
    const double k = 0.5 * 0.35;
    const double w = rect.width();
    const double h = rect.height();
    // Each tilt sign narrows one side: positive tiltX pulls in the top corners, negative the
    // bottom ones, positive tiltY the right side, negative the left. At full tilt and depth a
    // width of 1000 gives a = 175, leaving a top edge 650 wide.
    const double a = d * std::max(tx, 0.0) * w * k;
    const double b = d * std::max(-tx, 0.0) * w * k;
    const double c = d * std::max(ty, 0.0) * h * k;
    const double e = d * std::max(-ty, 0.0) * h * k;
    const double minX = rect.x();
    const double minY = rect.y();
    const double maxX = minX + w;
    const double maxY = minY + h;
    // Corners are held on the canvas, and the bounding box is taken from these limited corners, so
    // it stays on the canvas too.
    const auto onCanvas = [&](double x, double y) {
        return QPointF(clamp(x, 0.0, canvas.width()), clamp(y, 0.0, canvas.height()));
    };
    Perspective result;
    result.source = rect;
    result.topLeft = onCanvas(minX + a, maxY - e);
    result.topRight = onCanvas(maxX - a, maxY - c);
    result.bottomLeft = onCanvas(minX + b, minY + e);
    result.bottomRight = onCanvas(maxX - b, minY + c);
    const std::array xs{result.topLeft.x(), result.topRight.x(), result.bottomLeft.x(), result.bottomRight.x()};
    const std::array ys{result.topLeft.y(), result.topRight.y(), result.bottomLeft.y(), result.bottomRight.y()};
    const auto [xMin, xMax] = std::minmax_element(xs.begin(), xs.end());
    const auto [yMin, yMax] = std::minmax_element(ys.begin(), ys.end());
    result.bbox = QRectF(*xMin, *yMin, *xMax - *xMin, *yMax - *yMin);
    return result;
}

// Strength looks at the width alone: 0.50 to 0.48 gives 0.2, while a pure pan gives 0 but still
// counts as moving.
ZoomMotion zoomMotion(const QRectF& zoom, const std::optional<QRectF>& previousZoom)
{
    // Exact comparison: QRectF's operator== is fuzzy, and a slow zoom still moves.
    const bool moved = previousZoom.has_value() &&
                       (previousZoom->x() != zoom.x() || previousZoom->y() != zoom.y() ||
                        previousZoom->width() != zoom.width() || previousZoom->height() != zoom.height());
    // Without a previous frame nothing is known to move.
    return {previousZoom ? std::abs(zoom.width() - previousZoom->width()) * 10 : 0.0, moved};
}

MotionBlurAmounts motionBlurAmounts(const QRectF& zoom, const QRectF& previousZoom, QSizeF canvas,
                                    double zoomStrength, double panStrength)
{
    MotionBlurAmounts amounts;
    const double change =
        std::abs(zoom.width() - previousZoom.width()) + std::abs(zoom.height() - previousZoom.height());
    // Changes up to 0.001 count as standing still. Width and height each shrinking by 0.01 make a
    // change of 0.02, which at strength 1 gives 0.8.
    if (zoomStrength > 0 && change > 0.001) {
        amounts.zoomAmount = std::min(zoomStrength * change * 40, 20.0);
    }
    // Follows the window's top-left corner in canvas pixels, so a zoom about the centre also
    // counts as a pan. A move of 0.01 across 1920 pixels is 19.2, a radius of 9.6 at strength 1;
    // moves of up to one pixel give no blur.
    const double dx = (zoom.x() - previousZoom.x()) * canvas.width();
    const double dy = (zoom.y() - previousZoom.y()) * canvas.height();
    const double distance = std::sqrt(dx * dx + dy * dy);
    if (panStrength > 0 && distance > 1) {
        amounts.panRadius = std::min(panStrength * distance * 0.5, 15.0);
        amounts.panAngle = std::atan2(dy, dx);
    }
    return amounts;
}

// Truncation goes toward zero, so a time just before zero shares index 0: -0.01 s gives -0.6 and
// then 0.
std::int64_t frameIndex(double seconds)
{
    // A stored time can be anything: saturate rather than overflow.
    return truncatedInteger(seconds * 60);
}

} // namespace FrameLayout
