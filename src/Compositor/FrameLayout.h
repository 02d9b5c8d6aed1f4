#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <cstdint>
#include <optional>

// The geometry of one composed frame, as pure functions. Frame, content and source
// rectangles are top-left (y down); shadow and perspective work in image space
// (origin bottom-left, y up), where ImageSpace::flip converts.
namespace FrameLayout {

// The zoom window (fractions of the source, top-left) in source pixels.
QRectF sourceRect(const QRectF& zoom, QSizeF sourceSize);

// The frame rectangle: the recording's aspect fitted and centred inside the canvas less
// paddingFraction of it on every side.
QRectF frameRect(QSizeF canvas, double paddingFraction, QSizeF source);

// What surrounds the recording inside the frame rectangle.
enum class Chrome { none, windowBar, browserBar, iPhone15Pro, iPhone15, iPadPro, pixel8 };

// Where the recording's pixels go inside the frame rectangle under that chrome; scale:
// canvas pixels per pixel of the full-size look, for the bars' fixed heights.
QRectF contentRect(Chrome chrome, const QRectF& frame, double scale = 1);

// Uniform scale and shift that make an image of size `from` cover `into`, centred.
struct Fill {
    double scale = 1;
    QPointF offset;
};
Fill scaleToFill(QSizeF from, QSizeF into);

// The gradient line of a background: start and end points in image space for an angle
// in degrees; 0 puts the first colour at the top, growing angles turn it counter-clockwise.
std::array<QPointF, 2> gradientLine(QSizeF canvas, double angleDegrees);

// The blurred drop shadow of an image-space rectangle, as integer bitmap geometry.
struct ShadowPlacement {
    // Saturating integers: absurd radii or sizes give huge values, never overflow.
    std::int64_t margin = 0;  // transparent border around the shape, room for the blur
    std::int64_t bitmapWidth = 0;
    std::int64_t bitmapHeight = 0;
    double sigma = 0;         // the blur's standard deviation
    double cornerRadius = 0;  // limited to half the shorter side
    QPointF origin;           // image-space position of the bitmap's bottom-left corner
};
ShadowPlacement shadowPlacement(const QRectF& rect, double radius, QPointF offset, double cornerRadius);

// The 3D tilt of an image-space rectangle: the four moved corners, their bounding box,
// and the forward map of a flat point onto the tilted picture (bilinear between the
// corners, exact at them).
struct Perspective {
    QPointF topLeft, topRight, bottomLeft, bottomRight;
    QRectF bbox;
    QRectF source;
    QPointF forward(QPointF point) const;
};
Perspective perspective(const QRectF& rect, double tiltX, double tiltY, double depth, QSizeF canvas);

// Chromatic aberration follows the zoom's speed between two frames: 10 times the change
// of width, and whether anything of the window changed; none for a first frame.
struct ZoomMotion {
    double strength = 0;
    bool isZooming = false;
};
ZoomMotion zoomMotion(const QRectF& zoom, const std::optional<QRectF>& previousZoom);

// The motion-blur amounts of a zoom change between two frames (0 = no blur).
struct MotionBlurAmounts {
    double zoomAmount = 0;   // radial blur amount, 0...20
    double panRadius = 0;    // directional blur radius, 0...15
    double panAngle = 0;     // radians, y downward
};
MotionBlurAmounts motionBlurAmounts(const QRectF& zoom, const QRectF& previousZoom, QSizeF canvas,
                                    double zoomStrength, double panStrength);

// value truncated toward zero, saturating at +-4e18; NaN gives 0. Cache keys and
// bitmap sizes use it, so no size or radius can overflow them.
std::int64_t truncatedInteger(double value);

// A rectangle snapped to whole pixels by rounding its edges, as the recording is placed;
// empty when a look's numbers are not finite, and limited so that absurd ones cannot overflow.
QRect pixelRect(const QRectF& rect);

// The grain and effect frame index at a time in seconds (60 per second, truncated,
// saturating as truncatedInteger does).
std::int64_t frameIndex(double seconds);

} // namespace FrameLayout
