#include "Compositor/Compositor.h"

#include "Support/ResourceFolder.h"
#include "Platform/Image/Blend.h"
#include "Platform/Image/Blur.h"
#include "Platform/Image/Generators.h"
#include "Platform/Image/ImageSpace.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/Transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

using FrameLayout::truncatedInteger;

namespace {

// Byte bounds of the caches: a few canvases' worth each, so a long zoom (a new mask and
// shadow size every frame) cannot hold on to gigabytes.
constexpr std::size_t kMaskCacheBytes = std::size_t{256} << 20;
constexpr std::size_t kShadowCacheEntries = 64;
constexpr std::size_t kShadowCacheBytes = std::size_t{512} << 20;
constexpr std::size_t kUnboundedEntries = std::numeric_limits<std::size_t>::max();

const PremultipliedColor kWhite{1, 1, 1, 1};
const PremultipliedColor kBlack{0, 0, 0, 1};
const PremultipliedColor kClear{0, 0, 0, 0};

} // namespace

std::size_t Compositor::IntKeyHash::operator()(const IntKey& k) const
{
    std::size_t h = 1469598103934665603ull;
    for (const std::int64_t v : {k.a, k.b, k.c, k.d, k.e}) {
        h = (h ^ std::hash<std::int64_t>{}(v)) * 1099511628211ull;
    }
    return h;
}

Compositor::Compositor(QSizeF canvasSize) : Compositor(canvasSize, resourceFolder()) {}

Compositor::Compositor(QSizeF canvasSize, std::filesystem::path resources, ModelPersonSegmenter::Schedule segmentation,
                       LookScales scales)
    : canvasSize_(canvasSize),
      pixelSize_(static_cast<int>(std::lround(canvasSize.width())), static_cast<int>(std::lround(canvasSize.height()))),
      lookScale_(scales.recording > 0 ? scales.recording : 1),
      resources_(std::move(resources)),
      maskCache_(kUnboundedEntries, kMaskCacheBytes),
      shadowCache_(kShadowCacheEntries, kShadowCacheBytes),
      overlays_(canvasSize_, std::make_unique<ModelPersonSegmenter>(segmentation),
                scales.canvas > 0 ? scales.canvas : 1)
{
}

namespace {

// The corner squares of a mask white away from its corners, put together: its first and
// last `side` columns of its first and last `side` rows (all of them where it is no larger).
Image cornersOf(const Image& mask, int side)
{
    if (mask.isNull()) {
        return mask;
    }
    const int columns = std::min(mask.width(), 2 * side);
    const int rows = std::min(mask.height(), 2 * side);
    Image kept = Image::uninitialized(QSize(columns, rows));
    if (kept.isNull()) {
        return kept;
    }
    for (int y = 0; y < rows; ++y) {
        const int from = y < side ? y : mask.height() - (rows - y);
        const std::uint32_t* source = mask.row(from);
        std::uint32_t* target = kept.row(y);
        for (int x = 0; x < columns; ++x) {
            target[x] = source[x < side ? x : mask.width() - (columns - x)];
        }
    }
    return kept;
}

} // namespace

std::size_t Compositor::maskCacheSize() const
{
    return maskCache_.size();
}

std::size_t Compositor::shadowCacheSize() const
{
    return shadowCache_.size();
}

std::optional<Compositor::CornerMask> Compositor::cornerMaskOf(QRect layer, const QRectF& rect, double radius)
{
    if (!(radius > 0) || layer.isEmpty()) {
        return std::nullopt;
    }
    const double r = Generators::clampedCornerRadius(radius, rect.width(), rect.height());
    // The mask has the size the recording is placed at (its edges rounded), so its right
    // and bottom corners fall on the recording's own.
    const QRect placed = FrameLayout::pixelRect(ImageSpace::flip(rect, canvasSize_.height()));
    const QSize size = placed.size();
    const IntKey key{size.width(), size.height(), truncatedInteger(r)};
    // Drawn at the key's whole-pixel size and radius, so a kept mask is the same whichever
    // frame drew it first.
    // Away from the corners the mask is white, so only the corner squares are masked, and
    // only they are kept.
    const int side = static_cast<int>(std::ceil(r)) + 2;
    const auto mask = maskCache_.findOrMake(key, [&] {
        return cornersOf(Generators::roundedRect(size, QRectF(QPointF(0, 0), QSizeF(size)),
                                                 static_cast<double>(key.c), kWhite, kBlack),
                         side);
    });
    if (!mask) {
        return std::nullopt;
    }
    const QRect whole(QPoint(0, 0), layer.size());
    return CornerMask{*mask, placed.topLeft() - layer.topLeft(), size, side,
                      {QRect(whole.left(), whole.top(), side, side),
                       QRect(whole.right() - side + 1, whole.top(), side, side),
                       QRect(whole.left(), whole.bottom() - side + 1, side, side),
                       QRect(whole.right() - side + 1, whole.bottom() - side + 1, side, side)}};
}

Layer Compositor::applyRoundedCorners(Layer layer, const QRectF& rect, double radius)
{
    const std::optional<CornerMask> corners =
        layer.image.isNull() ? std::nullopt : cornerMaskOf(layer.rect(), rect, radius);
    if (!corners) {
        return layer;
    }
    // A layer whose bitmap nothing else holds is masked in place, without a copy.
    Layer result = std::move(layer);
    result.image.detach();
    const int width = result.image.width();
    for (int y = 0; y < result.image.height(); ++y) {
        corners->applyToRow(y, width, result.image.row(y));
    }
    return result;
}

void Compositor::CornerMask::applyToRow(int y, int width, std::uint32_t* row) const
{
    // The mask's row and the kept row standing for it; none in the white middle.
    const int maskY = y - maskAt.y();
    const int middleRows = std::max(maskSize.height() - 2 * side, 0);
    const bool whiteRow = maskY >= side && maskY < maskSize.height() - side;
    const int keptY = maskY < side ? maskY : maskY - middleRows;
    const int middleColumns = std::max(maskSize.width() - 2 * side, 0);
    const int maskLeft = maskAt.x();
    const int maskRight = maskAt.x() + maskSize.width() - 1;
    // Corner by corner, as applyRoundedCorners masks them (they overlap on a tiny layer).
    for (const QRect& corner : corners) {
        const QRect area = corner.intersected(QRect(0, y, width, 1));
        if (area.isEmpty()) {
            continue;
        }
        if (maskY < 0 || maskY >= maskSize.height()) {
            std::fill(row + area.left(), row + area.right() + 1, 0u);
            continue;
        }
        const int left = std::max(area.left(), maskLeft);
        const int right = std::min(area.right(), maskRight);
        if (left > right) {
            std::fill(row + area.left(), row + area.right() + 1, 0u);
            continue;
        }
        std::fill(row + area.left(), row + left, 0u);
        std::fill(row + right + 1, row + area.right() + 1, 0u);
        if (whiteRow) {
            continue;
        }
        const QPoint keptAt(maskLeft, y - keptY);
        if (middleColumns == 0) {
            Blend::applyMaskToRow(row, y, left, right, mask, keptAt);
            continue;
        }
        // The first `side` columns, then the last ones, shifted past the white middle.
        const int firstEnd = std::min(right, maskLeft + side - 1);
        if (left <= firstEnd) {
            Blend::applyMaskToRow(row, y, left, firstEnd, mask, keptAt);
        }
        const int lastBegin = std::max(left, maskRight - side + 1);
        if (lastBegin <= right) {
            Blend::applyMaskToRow(row, y, lastBegin, right, mask, keptAt + QPoint(middleColumns, 0));
        }
    }
}

std::optional<Layer> Compositor::makeShadow(const QRectF& rect, double radius, QPointF offset, double opacity,
                                            double cornerRadius)
{
    const double clampedCorner = Generators::clampedCornerRadius(cornerRadius, rect.width(), rect.height());
    const IntKey key{truncatedInteger(rect.width()), truncatedInteger(rect.height()), truncatedInteger(radius),
                     truncatedInteger(clampedCorner), truncatedInteger(opacity * 100)};
    // Drawn and placed at the key's whole pixels and whole percent, from the rectangle's
    // corner: a kept shadow is the same whichever frame drew it first.
    const auto whole = [](std::int64_t v) { return static_cast<double>(v); };
    const QRectF drawn(rect.topLeft(), QSizeF(whole(key.a), whole(key.b)));
    const auto placement = FrameLayout::shadowPlacement(drawn, whole(key.c), offset, whole(key.d));
    constexpr std::int64_t kLargestSide = 1 << 16;
    if (placement.bitmapWidth > kLargestSide || placement.bitmapHeight > kLargestSide ||
        !bitmapSizeAllowed(QSize(static_cast<int>(placement.bitmapWidth), static_cast<int>(placement.bitmapHeight)))) {
        return std::nullopt;  // no shadow rather than an allocation failure
    }
    const QSize bitmap(static_cast<int>(placement.bitmapWidth), static_cast<int>(placement.bitmapHeight));
    const auto shadow = shadowCache_.findOrMake(key, [&] {
        const auto p = static_cast<double>(placement.margin);
        const auto fill = PremultipliedColor::fromStraight(0, 0, 0, whole(key.e) / 100);
        const Image shape =
            Generators::roundedRect(bitmap, QRectF(QPointF(p, p), drawn.size()), placement.cornerRadius, fill, kClear);
        return Blur::gaussian(shape, placement.sigma, Blur::Edges::transparent);
    });
    if (!shadow) {
        return std::nullopt;
    }
    const QRectF placed = ImageSpace::flip(QRectF(placement.origin, QSizeF(bitmap)), canvasSize_.height());
    // Limited so that an absurd offset lands far off the canvas instead of overflowing.
    const auto pixel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, -1.0e6, 1.0e6))); };
    return Layer{*shadow, QPoint(pixel(placed.x()), pixel(placed.y()))};
}

Compositor::Tilted Compositor::drawPerspective(const Layer& layer, const QRectF& sourceRect, double tiltX,
                                               double tiltY, double depth)
{
    Tilted result{layer, FrameLayout::perspective(sourceRect, tiltX, tiltY, depth, canvasSize_)};
    const auto& p = result.perspective;
    const double h = canvasSize_.height();
    const QPolygonF quad{ImageSpace::flip(p.topLeft, h), ImageSpace::flip(p.topRight, h),
                         ImageSpace::flip(p.bottomRight, h), ImageSpace::flip(p.bottomLeft, h)};
    const auto transform = Transform::cornersTo(QSizeF(layer.image.size()), quad);
    Image tilted = Image::transparent(pixelSize_);
    if (!transform || tilted.isNull()) {
        return result;  // untilted, while the geometry still describes the tilt
    }
    Transform::drawTransformed(tilted, layer.image, *transform);
    result.layer = Layer{tilted, QPoint(0, 0)};
    return result;
}

Image Compositor::applyMotionBlur(const Image& canvas, double zoomStrength, double panStrength, const QRectF& zoom,
                                  const std::optional<QRectF>& previousZoom) const
{
    Image result = canvas;
    if (previousZoom) {
        // Measured on the full-size canvas, whose pan blur is then drawn smaller.
        auto amounts =
            FrameLayout::motionBlurAmounts(zoom, *previousZoom, canvasSize_ / lookScale_, zoomStrength, panStrength);
        amounts.panRadius *= lookScale_;
        result = Blur::zoomThenDirectional(result, QPointF(canvasSize_.width() / 2, canvasSize_.height() / 2),
                                           amounts.zoomAmount, amounts.panRadius, amounts.panAngle);
    }
    return result;
}
