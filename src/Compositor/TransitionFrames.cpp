#include "Compositor/TransitionFrames.h"

#include "Platform/Image/Blend.h"
#include "Platform/Image/Blur.h"
#include "Platform/Image/ImageSpace.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/PixelRows.h"
#include "Platform/Image/ScaledDraw.h"
#include "Platform/Image/Transform.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace TransitionFrames {
namespace {

constexpr std::uint32_t kOpaqueBlack = 0xff000000;
constexpr std::uint32_t kOpaqueWhite = 0xffffffff;

QSize maskSize(QSize canvas)
{
    return {std::max(canvas.width(), 1), std::max(canvas.height(), 1)};
}

// The image on a transparent canvas, its top-left corner at the origin.
Image fitted(const Image& image, QSize canvas)
{
    if (!image.isNull() && image.size() == canvas) {
        return image;
    }
    Image result = Image::transparent(maskSize(canvas));
    if (!image.isNull()) {
        Blend::sourceOver(result, image);
    }
    return result;
}

Image solid(QSize canvas, std::uint32_t pixel)
{
    Image image = Image::uninitialized(maskSize(canvas));
    if (!image.isNull()) {
        image.qimage().fill(pixel);
    }
    return image;
}

// upper moved by `upperShift` over lower moved by `lowerShift`, both in image space (y up).
Image slide(const Image& lower, QPointF lowerShift, const Image& upper, QPointF upperShift, QSize canvas)
{
    Image frame = Image::transparent(maskSize(canvas));
    Transform::drawTransformed(frame, lower, QTransform::fromTranslate(lowerShift.x(), -lowerShift.y()));
    Transform::drawTransformed(frame, upper, QTransform::fromTranslate(upperShift.x(), -upperShift.y()));
    return frame;
}

// The band (image space) in white on black, softened. Every wipe's band spans the canvas
// one way, so the softened mask is one softened line repeated along that way: the line is
// drawn and blurred alone (its blur along the band leaves it as it is) and copied.
Image wipeMask(QSize canvas, const QRectF& band)
{
    const QSize size = maskSize(canvas);
    const bool acrossRows = band.top() <= 0 && band.bottom() >= size.height();
    const QSize lineSize = acrossRows ? QSize(size.width(), 1) : QSize(1, size.height());
    Image line = solid(lineSize, kOpaqueBlack);
    Image mask = Image::uninitialized(size);
    if (line.isNull() || mask.isNull()) {
        return solid(canvas, kOpaqueWhite);
    }
    {
        const QRectF flipped = ImageSpace::flip(band, size.height());
        QPainter painter(&line.qimage());
        painter.fillRect(acrossRows ? QRectF(flipped.left(), 0, flipped.width(), 1)
                                    : QRectF(0, flipped.top(), 1, flipped.height()),
                         Qt::white);
    }
    line = Blur::gaussian(line, 6, Blur::Edges::clamp);
    for (int y = 0; y < size.height(); ++y) {
        if (acrossRows) {
            std::copy_n(line.row(0), size.width(), mask.row(y));
        } else {
            std::fill_n(mask.row(y), size.width(), line.pixel(0, y));
        }
    }
    return mask;
}

QTransform scaleAboutCentre(double scale, QSize canvas)
{
    const double cx = canvas.width() / 2.0;
    const double cy = canvas.height() / 2.0;
    return QTransform::fromTranslate(-cx, -cy) * QTransform::fromScale(scale, scale) * QTransform::fromTranslate(cx, cy);
}

// upper scaled about the centre over lower dissolved toward black by darken; lower has the
// canvas's bitmap size. The scaled frame is made a row at a time as the dissolve needs it,
// or, where only the painter draws it, painted first onto a transparent bitmap.
Image zoomFrame(const Image& lower, float darken, const Image& upper, double scale, QSize canvas)
{
    const QTransform transform = scaleAboutCentre(scale, canvas);
    // Smoothed edges reach a pixel past the mapped rectangle at most; two are kept.
    const QRect area =
        transform.mapRect(QRectF(upper.rect())).toAlignedRect().adjusted(-2, -2, 2, 2).intersected(lower.rect());
    if (const std::optional<ScaledDraw::Drawing> drawing = ScaledDraw::Drawing::plan(lower.size(), upper, transform)) {
        return Blend::dissolvedUnder(lower, kOpaqueBlack, darken, area,
                                     [&](int y, std::uint32_t* row) { drawing->drawRow(y, row, area.left()); });
    }
    Image scaled = Image::uninitialized(lower.size());
    if (scaled.isNull()) {
        return Blend::dissolvedUnder(lower, kOpaqueBlack, darken, QRect(), [](int, std::uint32_t*) {});
    }
    for (int y = area.top(); y <= area.bottom(); ++y) {
        std::fill_n(scaled.row(y) + area.left(), area.width(), 0u);
    }
    Transform::drawTransformed(scaled, upper, transform);
    return Blend::dissolvedUnder(lower, kOpaqueBlack, darken, area, [&](int y, std::uint32_t* row) {
        std::copy_n(scaled.row(y) + area.left(), area.width(), row);
    });
}

constexpr double kIrisSoftness = 8;
constexpr int kIrisBand = 128;  // rows whose ring is found and blurred together

// The part of the iris mask's rows that the soft edge may touch: columns before left and
// after right are black, those from innerLeft to innerRight white (none when innerLeft >
// innerRight), the rest to be blurred.
struct IrisRows {
    int left, right;
    int innerLeft, innerRight;
};

// Pixels (centres) farther than `margin` outside the disc, or inside it, see only black,
// or only white, in everything the blur reads for them.
IrisRows irisRows(int top, int bottom, QSize size, QPointF centre, double radius, double margin)
{
    const double nearest = std::abs(std::clamp(centre.y(), top + 0.5, bottom + 0.5) - centre.y());
    const double farthest = std::max(std::abs(top + 0.5 - centre.y()), std::abs(bottom + 0.5 - centre.y()));
    const double outer = radius + margin;
    const double inner = radius - margin;
    IrisRows rows{size.width(), -1, 0, -1};
    if (outer > nearest) {
        const double half = std::sqrt(outer * outer - nearest * nearest);
        rows.left = std::max(0, static_cast<int>(std::floor(centre.x() - half - 0.5)) - 1);
        rows.right = std::min(size.width() - 1, static_cast<int>(std::ceil(centre.x() + half - 0.5)) + 1);
    }
    if (inner > farthest) {
        const double half = std::sqrt(inner * inner - farthest * farthest);
        rows.innerLeft = std::max(rows.left, static_cast<int>(std::ceil(centre.x() - half - 0.5)) + 1);
        rows.innerRight = std::min(rows.right, static_cast<int>(std::floor(centre.x() + half - 0.5)) - 1);
    }
    return rows;
}

// One band of kIrisBand rows of an iris mask: where it is black or white, and the parts
// (at most two) to blur.
struct IrisBand {
    int top, bottom;
    IrisRows rows;
    std::array<QRect, 2> ring;
};

std::vector<IrisBand> irisBands(QSize size, QPointF centre, double radius, double margin)
{
    std::vector<IrisBand> bands;
    for (int top = 0; top < size.height(); top += kIrisBand) {
        const int bottom = std::min(top + kIrisBand, size.height()) - 1;
        const IrisRows rows = irisRows(top, bottom, size, centre, radius, margin);
        const bool hasInside = rows.innerLeft <= rows.innerRight;
        const int height = bottom - top + 1;
        bands.push_back({top, bottom, rows,
                         {QRect(rows.left, top, (hasInside ? rows.innerLeft : rows.right + 1) - rows.left, height),
                          hasInside ? QRect(rows.innerRight + 1, top, rows.right - rows.innerRight, height) : QRect()}});
    }
    return bands;
}

void fillPlainRows(const IrisBand& band, QImage& mask)
{
    const IrisRows& rows = band.rows;
    for (int y = band.top; y <= band.bottom; ++y) {
        std::uint8_t* line = mask.scanLine(y);
        std::fill(line, line + rows.left, 0);
        std::fill(line + std::max(rows.right + 1, rows.left), line + mask.width(), 0);
        if (rows.innerLeft <= rows.innerRight) {
            std::fill(line + rows.innerLeft, line + rows.innerRight + 1, 255);
        }
    }
}

// The iris mask's soft edge: levels (one channel, a quarter of the bytes to blur and read)
// hold the blurred disc in the bands' ring parts and nothing else, for away from the
// disc's edge the blurred mask is exactly black or white, as each band's rows tell.
struct IrisRing {
    std::vector<IrisBand> bands;
    QImage levels;
};

std::optional<IrisRing> irisRing(QSize canvas, double radius)
{
    const QSize size = maskSize(canvas);
    Image drawn = Image::uninitialized(size);
    QImage disc(size, QImage::Format_Grayscale8);
    // What the blur reads, as a distance, plus a pixel's own extent and the drawn curve's
    // departure from a true circle.
    const int reach = Blur::reach(kIrisSoftness);
    const QPointF centre(canvas.width() / 2.0, canvas.height() / 2.0);
    IrisRing ring{irisBands(size, centre, radius, reach * std::sqrt(2.0) + 2 + radius / 1000),
                  QImage(size, QImage::Format_Grayscale8)};
    if (drawn.isNull() || disc.isNull() || ring.levels.isNull()) {
        return std::nullopt;
    }
    std::vector<QRect> reads;
    QRegion readArea;
    for (const IrisBand& band : ring.bands) {
        for (const QRect& part : band.ring) {
            if (!part.isEmpty()) {
                reads.push_back(part.adjusted(-reach, -reach, reach, reach).intersected(disc.rect()));
                readArea += reads.back();
            }
        }
    }
    // Cleared rather than made black: white drawn over either leaves the same blue.
    for (const QRect& read : reads) {
        for (int y = read.top(); y <= read.bottom(); ++y) {
            std::memset(drawn.row(y) + read.left(), 0, 4 * static_cast<std::size_t>(read.width()));
        }
    }
    {
        // Drawn in colour, where Qt fills plainly (a grey picture costs it a conversion at
        // every pixel), and only where the blur reads: a clip keeps Qt from filling the
        // rest of the disc and leaves each pixel it lets through as the whole disc has it.
        QPainter painter(&drawn.qimage());
        painter.setClipRegion(readArea);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(centre, radius, radius);
    }
    disc.fill(0);
    for (const QRect& read : reads) {
        for (int y = read.top(); y <= read.bottom(); ++y) {
            PixelRows::blueBytes(drawn.row(y) + read.left(), disc.scanLine(y) + read.left(), read.width());
        }
    }
    // Each band of rows takes the ring bands that start in it: a ring band is too small to
    // split further.
    std::atomic<bool> blurred{true};
    ImageThreads::forEachRowBand(size.height(), [&](int begin, int end) {
        for (auto band = ring.bands.begin() + (begin + kIrisBand - 1) / kIrisBand;
             band != ring.bands.end() && band->top < end; ++band) {
            for (const QRect& part : band->ring) {
                if (!part.isEmpty() &&
                    !Blur::gaussianGreyInto(disc, kIrisSoftness, Blur::Edges::clamp, part, ring.levels)) {
                    blurred = false;
                }
            }
        }
    });
    if (!blurred) {
        return std::nullopt;
    }
    return ring;
}

// Where the mask is white: inside, else outside. Without a mask: inside. Each row is
// written once: outside and inside copied where its band's mask is plain, mixed on the
// band's ring parts (which copy the stretches there that are plain too).
Image irisFrame(const Image& inside, const Image& outside, QSize canvas, double radius)
{
    const std::optional<IrisRing> ring = irisRing(canvas, radius);
    Image result = Image::uninitialized(inside.size());
    if (!ring || result.isNull() || outside.size() != inside.size() || ring->levels.size() != inside.size()) {
        return inside;
    }
    const int width = result.width();
    ImageThreads::forEachRowBand(result.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const IrisRows& rows = ring->bands[static_cast<std::size_t>(y / kIrisBand)].rows;
            const std::uint32_t* in = inside.row(y);
            const std::uint32_t* bg = outside.row(y);
            const std::uint8_t* levels = ring->levels.constScanLine(y);
            std::uint32_t* out = result.row(y);
            const auto copy = [&](const std::uint32_t* from, int begin, int end) {
                std::copy(from + begin, from + std::max(begin, end), out + begin);
            };
            const auto mix = [&](int begin, int end) {
                if (begin < end) {
                    Blend::blendWithGreyMaskRow(in + begin, bg + begin, levels + begin, out + begin, end - begin);
                }
            };
            const int left = std::min(rows.left, width);
            const int right = std::max(rows.right + 1, left);
            copy(bg, 0, left);
            if (rows.innerLeft <= rows.innerRight) {
                mix(left, rows.innerLeft);
                copy(in, rows.innerLeft, rows.innerRight + 1);
                mix(rows.innerRight + 1, right);
            } else {
                mix(left, right);
            }
            copy(bg, right, width);
        }
    });
    return result;
}

} // namespace

Image makeIrisMask(QSize canvas, double radius)
{
    std::optional<IrisRing> ring = irisRing(canvas, radius);
    if (!ring) {
        return solid(canvas, kOpaqueWhite);
    }
    for (const IrisBand& band : ring->bands) {
        fillPlainRows(band, ring->levels);
    }
    return Image(ring->levels);
}

Image composeTransitionFrame(const Image& previous, const Image& current, TransitionKind kind, double progress,
                             QSize canvas)
{
    const double p = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
    const Image prev = fitted(previous, canvas);
    const Image curr = fitted(current, canvas);
    const double w = canvas.width();
    const double h = canvas.height();
    const auto amount = [](double t) { return static_cast<float>(t); };
    const auto fadeThrough = [&](std::uint32_t color) {
        const Image plain = solid(canvas, color);
        return p <= 0.5 ? Blend::dissolve(prev, plain, amount(2 * p)) : Blend::dissolve(plain, curr, amount(2 * (p - 0.5)));
    };
    const double irisRadius = std::hypot(w, h) / 2;

    switch (kind) {
    case TransitionKind::none:
        return p < 0.5 ? prev : curr;
    case TransitionKind::crossDissolve:
        return Blend::dissolve(prev, curr, amount(p));
    case TransitionKind::fade:
        return fadeThrough(kOpaqueBlack);
    case TransitionKind::fadeToWhite:
        return fadeThrough(kOpaqueWhite);
    case TransitionKind::slideLeft:
        return slide(prev, {-p * w, 0}, curr, {(1 - p) * w, 0}, canvas);
    case TransitionKind::slideRight:
        return slide(prev, {p * w, 0}, curr, {-(1 - p) * w, 0}, canvas);
    case TransitionKind::slideUp:
        return slide(prev, {0, p * h}, curr, {0, -(1 - p) * h}, canvas);
    case TransitionKind::slideDown:
        return slide(prev, {0, -p * h}, curr, {0, (1 - p) * h}, canvas);
    case TransitionKind::wipeRight:
        return Blend::blendWithMask(curr, prev, wipeMask(canvas, QRectF(0, 0, p * w, h)));
    case TransitionKind::wipeLeft:
        return Blend::blendWithMask(curr, prev, wipeMask(canvas, QRectF((1 - p) * w, 0, p * w, h)));
    case TransitionKind::wipeDown:
        return Blend::blendWithMask(curr, prev, wipeMask(canvas, QRectF(0, 0, w, p * h)));
    case TransitionKind::wipeUp:
        return Blend::blendWithMask(curr, prev, wipeMask(canvas, QRectF(0, (1 - p) * h, w, p * h)));
    case TransitionKind::irisIn:
        return irisFrame(curr, prev, canvas, p * irisRadius);
    case TransitionKind::irisOut:
        return irisFrame(prev, curr, canvas, (1 - p) * irisRadius);
    case TransitionKind::zoomIn:
        return zoomFrame(prev, amount(0.4 * p), curr, std::max(p, 0.001), canvas);
    case TransitionKind::zoomOut:
        return zoomFrame(curr, 0, prev, std::max(1 - p, 0.001), canvas);
    }
    return curr;
}

} // namespace TransitionFrames
