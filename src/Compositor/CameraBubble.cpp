#include "Compositor/CameraBubble.h"

#include "Compositor/FrameLayout.h"
#include "Compositor/SpritePainting.h"
#include "Platform/Image/Blend.h"
#include "Platform/Image/Blur.h"
#include "Platform/Image/Generators.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/ScaledDraw.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kBackgroundBlur = 24;
// The blur of a large deviation halves the picture before blurring it: a part whose edges
// lie on this grid (a multiple of every halving it makes) halves as the whole does.
constexpr int kHalvingGrid = 64;

// The part of the picture whose blur gives the whole picture's blur over area: the area
// grown by the blur's reach, out to the halving grid. An axis off that grid is taken
// whole, and so is the picture when the part's shorter side is not the picture's (the
// blur halves as often as the shorter side allows).
QRect blurredPart(QRect area, QSize picture)
{
    const int grow = Blur::reach(kBackgroundBlur);
    const auto span = [&](int first, int end, int size) {
        if (size % kHalvingGrid != 0) {
            return std::pair(0, size);
        }
        const int low = std::max(first - grow, 0) / kHalvingGrid * kHalvingGrid;
        const int high = std::min((end + grow + kHalvingGrid - 1) / kHalvingGrid * kHalvingGrid, size);
        return std::pair(low, high);
    };
    const auto [left, right] = span(area.left(), area.right() + 1, picture.width());
    const auto [top, bottom] = span(area.top(), area.bottom() + 1, picture.height());
    const QRect part(QPoint(left, top), QPoint(right - 1, bottom - 1));
    if (std::min(part.width(), part.height()) != std::min(picture.width(), picture.height())) {
        return QRect(QPoint(0, 0), picture);
    }
    return part;
}

// The part reduced in whole blocks of factor that line up with the area's: the part grown
// to whole blocks from the area's edges, kept to the blocks inside the picture.
QRect reducedRegion(QRect part, QRect area, int factor)
{
    const auto span = [factor](int partFirst, int partEnd, int first, int end) {
        const int before = (first - partFirst + factor - 1) / factor * factor;
        int low = first - before;
        if (low < 0) {
            low = first % factor;
        }
        const int high = std::min(end + (partEnd - end + factor - 1) / factor * factor, partEnd);
        return std::pair(low, low + (high - low) / factor * factor);
    };
    const auto [left, right] = span(part.left(), part.right() + 1, area.left(), area.right() + 1);
    const auto [top, bottom] = span(part.top(), part.bottom() + 1, area.top(), area.bottom() + 1);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The picture's region reduced by factor (a power of two), each pixel the mean of its
// block. Reduced by four or more, only the middle two rows of every four are read: read
// whole, the rows are most of a small bubble's room's cost, and under a blur of several
// reduced pixels the rows left out move the room by a fraction of a level.
Image roomReduced(const Image& picture, QRect region, int factor)
{
    const Image reduced = picture.view(region);
    if (factor < 4) {
        return factor == 2 ? Blur::halved(reduced) : reduced;
    }
    // Rows 4k + 1 and 4k + 2 halved: halved across, reduced by four down.
    Image sampled = Image::uninitialized(QSize(region.width() / 2, region.height() / 4));
    if (sampled.isNull()) {
        return {};
    }
    sampled.detach();
    ImageThreads::forEachRowBand(sampled.height(), [&](int begin, int end) {
        for (int k = begin; k < end; ++k) {
            Blur::halvedRow(reduced.row(4 * k + 1), reduced.row(4 * k + 2), sampled.width(), sampled.row(k));
        }
    });
    for (int across = 2; across < factor / 2 && !sampled.isNull(); across *= 2) {
        sampled = Blur::halved(sampled);
    }
    // Halved across alone: a row halved with itself.
    Image result = Image::uninitialized(QSize(sampled.width() / 2, sampled.height()));
    if (sampled.isNull() || result.isNull()) {
        return {};
    }
    result.detach();
    const Image& across = sampled;
    ImageThreads::forEachRowBand(result.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            Blur::halvedRow(across.row(y), across.row(y), result.width(), result.row(y));
        }
    });
    return result;
}

// The bubble's outline in a box of side pixels at the origin.
QPainterPath bubbleShape(CameraOverlay::Shape shape, double side, double inset = 0)
{
    QPainterPath path;
    const QRectF box(inset, inset, side - 2 * inset, side - 2 * inset);
    switch (shape) {
    case CameraOverlay::Shape::circle:
        path.addEllipse(box);
        break;
    case CameraOverlay::Shape::hexagon: {
        // Pointed at the top and bottom, its corners on the box's inscribed circle.
        const QPointF centre = box.center();
        const double radius = box.width() / 2;
        QPolygonF corners;
        for (int i = 0; i < 6; ++i) {
            const double angle = (90 + 60 * i) * std::numbers::pi / 180;
            corners << centre + QPointF(radius * std::cos(angle), -radius * std::sin(angle));
        }
        path.addPolygon(corners);
        path.closeSubpath();
        break;
    }
    case CameraOverlay::Shape::square:
        path.addRect(box);
        break;
    case CameraOverlay::Shape::roundedRect: {
        const double radius = std::max(side * 0.25 - inset, 0.0);
        path.addRoundedRect(box, radius, radius);
        break;
    }
    }
    return path;
}

// Draws top over a sprite at topLeft as the painter draws a picture moved alone: at the
// nearest whole pixel (halves down and right), not resampled.
void placeCameraSprite(Image& sprite, const Image& top, QPointF topLeft)
{
    const QPoint whole(static_cast<int>(std::floor(topLeft.x() + 0.5)), static_cast<int>(std::floor(topLeft.y() + 0.5)));
    Blend::sourceOver(sprite, top, whole);
}

} // namespace

std::size_t CameraBubble::KeyHash::operator()(const Key& key) const
{
    return std::hash<std::int64_t>()(key.radiusX2) * 1000003u ^ std::hash<std::int64_t>()(key.colorHash);
}

CameraBubble::CameraBubble(QSizeF canvasSize, std::unique_ptr<PersonSegmenter> segmenter)
    : canvasSize_(canvasSize), segmenter_(std::move(segmenter))
{
}

Image CameraBubble::applyBackgroundRemoval(const Image& picture, CameraOverlay::BackgroundRemovalMode mode)
{
    const Image removed = backgroundRemoved(picture, mode, picture.rect());
    return removed.isNull() ? picture : removed;
}

Image CameraBubble::backgroundRemoved(const Image& picture, CameraOverlay::BackgroundRemovalMode mode, QRect area)
{
    if (mode == CameraOverlay::BackgroundRemovalMode::off || !segmenter_) {
        return {};
    }
    auto mask = segmenter_->personMask(picture, area);
    if (!mask || mask->isNull()) {
        return {};
    }
    // The same picture under the same mask: a camera slower than the output, in a still
    // scene, blends the same bytes again.
    Removed& last = lastRemoved_;
    if (!last.removed.isNull() && last.side == 0 && last.mode == mode && last.area == area &&
        last.mask.cacheKey() == mask->cacheKey() && last.picture.qimage().cacheKey() == picture.qimage().cacheKey()) {
        return last.removed;
    }
    last = Removed{};
    const QImage given = *mask;
    if (mask->size() != area.size()) {
        *mask = mask->scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_Grayscale8);
    }
    // Each pixel is blended alone, so the area's pixels are those of the whole picture's
    // blend; the room is blurred whole, its edges being the picture's.
    const bool blur = mode == CameraOverlay::BackgroundRemovalMode::blur;
    const QRect part = blurredPart(area, picture.size());
    const Image room = blur ? blurredRoom(picture, part) : Image::transparent(area.size());
    Image blended = Blend::blendWithGreyMask(picture.view(area), blur ? room.view(area.translated(-part.topLeft())) : room,
                                             *mask);
    if (!blended.isUnshared()) {
        return {};  // a view of the picture: the blend failed
    }
    last = Removed{picture, given, mode, area, blended};
    return blended;
}

Image CameraBubble::squareDrawn(const Image& picture, QRectF shown, double side, int pixels, bool mirror)
{
    Image drawn = Image::transparent(QSize(pixels, pixels));
    if (drawn.isNull()) {
        return drawn;
    }
    // A square of whole pixels is drawn on the program's own threads, not the painter's.
    // Mirrored, it is drawn against the right edge and turned over, which samples the
    // picture at the same places as drawing it turned over.
    const QRect whole = shown.toRect();
    if (QRectF(whole) == shown && whole.width() == whole.height() && picture.rect().contains(whole)) {
        const double scale = side / whole.width();
        QTransform transform = QTransform::fromTranslate(mirror ? pixels - side : 0, 0);
        transform.scale(scale, scale);
        if (ScaledDraw::drawOntoClear(drawn, picture.view(whole), transform)) {
            if (mirror) {
                for (int y = 0; y < pixels; ++y) {
                    std::uint32_t* row = drawn.row(y);
                    std::reverse(row, row + pixels);
                }
            }
            return drawn;
        }
    }
    QPainter painter(&drawn.qimage());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (mirror) {
        painter.translate(side, 0);
        painter.scale(-1, 1);
    }
    painter.drawImage(QRectF(0, 0, side, side), picture.qimage(), shown);
    return drawn;
}

Image CameraBubble::smallBubbleRemoved(const Image& picture, const CameraOverlay& config, QRect square, double side,
                                       int pixels)
{
    const CameraOverlay::BackgroundRemovalMode mode = config.backgroundRemoval;
    if (mode == CameraOverlay::BackgroundRemovalMode::off || !segmenter_) {
        return {};
    }
    // The mask over the bubble's whole pixels, drawn as the square is: its side over side,
    // from the right when mirrored (and flipped below).
    const QSize size(pixels, pixels);
    const double reach = square.width() * pixels / side;
    const double left = config.mirror ? square.left() + square.width() - reach : square.left();
    auto mask = segmenter_->personMask(picture, QRectF(left, square.top(), reach, reach), size);
    if (!mask || mask->isNull()) {
        return {};
    }
    Removed& last = lastRemoved_;
    if (!last.removed.isNull() && last.mode == mode && last.area == square && last.side == side &&
        last.mirror == config.mirror && last.mask.cacheKey() == mask->cacheKey() &&
        last.picture.qimage().cacheKey() == picture.qimage().cacheKey()) {
        return last.removed;
    }
    last = Removed{};
    const QImage given = *mask;
    if (mask->size() != size) {
        *mask = mask->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_Grayscale8);
    }
    if (config.mirror) {
        *mask = mask->mirrored(true, false);
    }
    // The square and its room are drawn once per picture: a camera slower than the output
    // shows each on several frames, under a mask that settles from frame to frame.
    const bool blur = mode == CameraOverlay::BackgroundRemovalMode::blur;
    SmallSquare& kept = lastSmall_;
    if (kept.drawn.isNull() || kept.picture.qimage().cacheKey() != picture.qimage().cacheKey() ||
        kept.square != square || kept.side != side || kept.mirror != config.mirror) {
        kept = SmallSquare{picture, square, side, config.mirror,
                           squareDrawn(picture, QRectF(square), side, pixels, config.mirror), {}};
    }
    if (blur && kept.room.isNull()) {
        // The room is blurred on a copy reduced until the deviation left is one the blur takes
        // at that size without halving again (3 pixels), while the copy keeps at least a
        // quarter of the bubble's size: so smooth a room shows nothing of its enlargement.
        int factor = 1;
        while (kBackgroundBlur / (2 * factor) >= 3 && square.width() / (2 * factor) >= pixels / 4) {
            factor *= 2;
        }
        // Only the square and the blur's reach around it, reduced as often.
        const int reach = Blur::reach(kBackgroundBlur);
        const QRect around = square.adjusted(-reach, -reach, reach, reach).intersected(picture.rect());
        const QRect region = reducedRegion(around, square, factor);
        const Image reduced = roomReduced(picture, region, factor);
        const Image room = Blur::gaussian(reduced, kBackgroundBlur / factor, Blur::Edges::clamp);
        const QPointF at = QPointF(square.topLeft() - region.topLeft()) / factor;
        kept.room = room.isNull() ? Image() : squareDrawn(room, QRectF(at, QSizeF(square.size()) / factor), side, pixels,
                                                          config.mirror);
    }
    if (kept.drawn.isNull() || (blur && kept.room.isNull())) {
        return {};
    }
    Image blended = Blend::blendWithGreyMask(kept.drawn, blur ? kept.room : Image::transparent(size), *mask);
    if (!blended.isUnshared()) {
        return {};  // the square itself: the blend failed
    }
    last = Removed{picture, given, mode, square, blended, side, config.mirror};
    return blended;
}

Image CameraBubble::blurredRoom(const Image& picture, QRect part)
{
    if (blurredPicture_.isNull() || blurredPicture_.qimage().cacheKey() != picture.qimage().cacheKey() ||
        blurredPart_ != part) {
        blurredRoom_ = Blur::gaussian(part == picture.rect() ? picture : picture.view(part), kBackgroundBlur,
                                      Blur::Edges::clamp);
        blurredPicture_ = picture;
        blurredPart_ = part;
    }
    return blurredRoom_;
}

Image CameraBubble::solidCircle(double radius, const RGBAColor& color)
{
    const std::int64_t side = FrameLayout::truncatedInteger(2 * radius);
    const Key key{side, SpritePainting::colorHash(color)};
    if (auto found = circles_.find(key)) {
        return *found;
    }
    Image disc = side >= 1 && side <= 16384 ? Image::transparent(QSize(static_cast<int>(side), static_cast<int>(side)))
                                            : Image();
    if (disc.isNull()) {
        return disc;
    }
    {
        QPainter painter(&disc.qimage());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The key's size and colour, not the asker's, so a kept disc does not depend on
        // which frame drew it first.
        painter.setBrush(SpritePainting::qcolor(SpritePainting::colorOfHash(key.colorHash)));
        painter.drawEllipse(QRectF(0, 0, static_cast<double>(side), static_cast<double>(side)));
    }
    circles_.insert(key, disc);
    return disc;
}

void CameraBubble::draw(Image& canvas, const Image& camera, const CameraOverlay& config, double basis)
{
    if (camera.isNull() || camera.width() <= 0 || camera.height() <= 0) {
        return;
    }
    const double side =
        config.sizeFraction * (basis > 0 ? basis : std::min(canvasSize_.width(), canvasSize_.height()));
    const int pixels = SpritePainting::pixelSide(side);
    if (pixels < 1 || !bitmapSizeAllowed(QSize(pixels, pixels))) {
        return;
    }
    const int s = std::min(camera.width(), camera.height());
    const QRect square((camera.width() - s) / 2, (camera.height() - s) / 2, s, s);
    const QPointF centre(canvasSize_.width() * config.position.x, canvasSize_.height() * config.position.y);
    const QPointF topLeft = centre - QPointF(side / 2, side / 2);
    // A bubble at most half its square's side has its room removed at its own size: the
    // mask is soft, so blending before or after the square shrinks differs by little, and
    // at a fraction of the pixels.
    if (config.backgroundRemoval != CameraOverlay::BackgroundRemovalMode::off && s / 2 >= pixels) {
        const Image small = smallBubbleRemoved(camera, config, square, side, pixels);
        if (!small.isNull()) {
            // The frames showing one camera picture have the same removed square: it is cut
            // to its shape once.
            const QRectF whole(0, 0, pixels, pixels);
            Sprite& last = lastSprite_;
            if (last.bubble.isNull() || last.side != side || last.mirror != config.mirror ||
                last.shape != config.shape || last.shown != whole ||
                last.picture.qimage().cacheKey() != small.qimage().cacheKey()) {
                Image shaped = small;
                shaped.detach();
                applyShape(shaped, config.shape, side);
                last = Sprite{small, whole, side, config.mirror, config.shape, shaped};
            }
            drawBubble(canvas, last.bubble, topLeft, side, config);
            return;
        }
    }
    // Only the square is shown, so only its background is removed.
    const Image removed = backgroundRemoved(camera, config.backgroundRemoval, square);
    const Image& picture = removed.isNull() ? camera : removed;
    const QRectF shown = removed.isNull() ? QRectF(square) : QRectF(0, 0, s, s);

    // A camera slower than the output shows one picture on several frames.
    Sprite& last = lastSprite_;
    if (!last.bubble.isNull() && last.side == side && last.mirror == config.mirror && last.shape == config.shape &&
        last.shown == shown && last.picture.qimage().cacheKey() == picture.qimage().cacheKey()) {
        drawBubble(canvas, last.bubble, topLeft, side, config);
        return;
    }
    last = Sprite{};
    Image bubble = squareDrawn(picture, shown, side, pixels, config.mirror);
    if (bubble.isNull()) {
        return;
    }
    applyShape(bubble, config.shape, side);
    last = Sprite{picture, shown, side, config.mirror, config.shape, bubble};
    drawBubble(canvas, bubble, topLeft, side, config);
}

CameraBubble::Around CameraBubble::Around::of(QPointF phase, double side, const CameraOverlay& config)
{
    return {phase, side, config.shadow, config.borderWidth, config.borderColor, config.shape};
}

const CameraBubble::Frame* CameraBubble::frameFor(QPointF phase, QSize bubbleSize, double side,
                                                  const CameraOverlay& config)
{
    Frame& last = lastFrame_;
    const Around around = Around::of(phase, side, config);
    if (!last.under.isNull() && last.around == around && last.bubbleSize == bubbleSize) {
        return &last;
    }
    last = Frame{};
    const Shadow* shadow = shadowFor(side, config);
    const QPointF shadowAt =
        shadow ? phase + QPointF(config.shadow.offsetX - shadow->margin, config.shadow.offsetY - shadow->margin)
               : QPointF();
    QRectF bounds(phase, QSizeF(bubbleSize));
    if (shadow) {
        bounds |= QRectF(shadowAt, QSizeF(shadow->image.size()));
    }
    // Two pixels to spare around them, for the border's smoothed edge.
    const QRect box = bounds.toAlignedRect().adjusted(-2, -2, 2, 2);
    if (!bitmapSizeAllowed(box.size())) {
        return nullptr;
    }
    Image under = Image::transparent(box.size());
    if (under.isNull()) {
        return nullptr;
    }
    const QPointF shift = -QPointF(box.topLeft());
    if (shadow) {
        placeCameraSprite(under, shadow->image, shadowAt + shift);
    }
    // The border is stroked on its own sprite, laid over each picture's bubble: the same
    // as stroking it there but for the rounding of its edge's blend.
    Image border;
    const double width = std::min(config.borderWidth, side / 2);
    if (width > 0 && config.borderColor.a > 0) {
        border = Image::transparent(box.size());
        if (border.isNull()) {
            return nullptr;
        }
        drawBorder(border, phase + shift, side, config);
    }
    last = Frame{around, bubbleSize, box.topLeft(), under, border, phase + shift};
    return &last;
}

void CameraBubble::drawBubble(Image& canvas, const Image& bubble, QPointF topLeft, double side,
                              const CameraOverlay& config)
{
    // The shadow, the bubble and its border depend on the position's fraction of a pixel
    // alone: laid together once on a sprite at that fraction, each frame of one picture
    // then composites them at a whole pixel.
    const QPoint whole(static_cast<int>(std::floor(topLeft.x())), static_cast<int>(std::floor(topLeft.y())));
    const QPointF phase = topLeft - QPointF(whole);
    Composite& last = lastComposite_;
    const Around around = Around::of(phase, side, config);
    if (last.image.isNull() || last.bubble.qimage().cacheKey() != bubble.qimage().cacheKey() || !(last.around == around)) {
        last = Composite{};
        const Frame* frame = frameFor(phase, bubble.size(), side, config);
        if (!frame) {
            return;
        }
        Image sprite = frame->under;
        sprite.detach();
        placeCameraSprite(sprite, bubble, frame->bubbleAt);
        if (!frame->border.isNull()) {
            Blend::sourceOver(sprite, frame->border);
        }
        last = Composite{bubble, around, frame->corner, sprite};
    }
    SpritePainting::drawAt(canvas, last.image, QPointF(whole + last.corner));
}

void CameraBubble::applyShape(Image& bubble, CameraOverlay::Shape shape, double side)
{
    switch (shape) {
    case CameraOverlay::Shape::circle:
        Blend::applyMask(bubble, solidCircle(side / 2, RGBAColor::white));
        break;
    case CameraOverlay::Shape::hexagon: {
        Image mask = Image::filled(bubble.size(), PremultipliedColor{0, 0, 0, 1});
        {
            QPainter painter(&mask.qimage());
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(bubbleShape(shape, side), Qt::white);
        }
        Blend::applyMask(bubble, mask);
        break;
    }
    case CameraOverlay::Shape::square:
        break;
    case CameraOverlay::Shape::roundedRect:
        Blend::applyMask(bubble, Generators::roundedRect(bubble.size(), QRectF(0, 0, side, side),
                                                         side * 0.25, PremultipliedColor{1, 1, 1, 1},
                                                         PremultipliedColor{0, 0, 0, 1}));
        break;
    }
}

const CameraBubble::Shadow* CameraBubble::shadowFor(double side, const CameraOverlay& config)
{
    const ShadowStyle& style = config.shadow;
    if (!(style.opacity > 0) || !std::isfinite(style.radius) || !std::isfinite(style.offsetX)
        || !std::isfinite(style.offsetY)) {
        return nullptr;
    }
    Shadow& last = lastShadow_;
    if (last.image.isNull() || last.side != side || last.shape != config.shape || !(last.style == style)) {
        last = Shadow{};
        const double sigma = std::max(style.radius, 0.0) / 2;
        const int margin = Blur::reach(sigma) + 1;
        const int pixels = SpritePainting::pixelSide(side) + 2 * margin;
        if (pixels < 1 || !bitmapSizeAllowed(QSize(pixels, pixels))) {
            return nullptr;
        }
        Image shape = Image::transparent(QSize(pixels, pixels));
        if (shape.isNull()) {
            return nullptr;
        }
        {
            QPainter painter(&shape.qimage());
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(margin, margin);
            RGBAColor color = style.color;
            color.a = std::clamp(color.a * std::min(style.opacity, 1.0), 0.0, 1.0);
            painter.fillPath(bubbleShape(config.shape, side), SpritePainting::qcolor(color));
        }
        last = Shadow{side, config.shape, style, sigma > 0 ? Blur::gaussian(shape, sigma, Blur::Edges::transparent) : shape,
                      margin};
    }
    // A positive offset moves the shadow down on screen.
    return last.image.isNull() ? nullptr : &last;
}

void CameraBubble::drawBorder(Image& canvas, QPointF topLeft, double side, const CameraOverlay& config)
{
    const double width = std::min(config.borderWidth, side / 2);
    if (!(width > 0) || !(config.borderColor.a > 0)) {
        return;
    }
    // Inside the bubble's edge: the border never makes the bubble larger.
    QPainter painter(&canvas.qimage());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(topLeft);
    QPen pen(SpritePainting::qcolor(config.borderColor), width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(bubbleShape(config.shape, side, width / 2));
}

void CameraBubble::drawFullscreen(Image& canvas, const Image& camera, const CameraOverlay& config)
{
    if (camera.isNull() || camera.width() <= 0 || camera.height() <= 0) {
        return;
    }
    const auto fill = FrameLayout::scaleToFill(QSizeF(camera.size()), canvasSize_);
    const QRectF target(fill.offset, QSizeF(camera.width() * fill.scale, camera.height() * fill.scale));
    QPainter painter(&canvas.qimage());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (config.mirror) {
        painter.translate(canvasSize_.width(), 0);
        painter.scale(-1, 1);
    }
    painter.drawImage(target, camera.qimage());
}

std::size_t CameraBubble::circleCacheSize() const
{
    return circles_.size();
}
