#include "Compositor/Compositor.h"

#include "Compositor/AreaShrink.h"
#include "Compositor/ChromeRenderer.h"
#include "Compositor/CinematicEffects.h"
#include "Platform/Image/Blend.h"
#include "Platform/Image/Blur.h"
#include "Platform/Image/Generators.h"
#include "Platform/Image/ImageSpace.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/Transform.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// The grade with exposure, contrast and saturation taken from their animation tracks
// where those have keyframes.
ColorGrade animatedGrade(const FrameLook& look)
{
    ColorGrade grade = look.grade;
    if (!look.animations.isEmpty()) {
        const ProjectTime at{look.seconds};
        grade.exposure = look.animations.value(AnimatablePropertyID::exposure, at, grade.exposure);
        grade.contrast = look.animations.value(AnimatablePropertyID::contrast, at, grade.contrast);
        grade.saturation = look.animations.value(AnimatablePropertyID::saturation, at, grade.saturation);
    }
    return grade;
}

// Row y of the canvas, for drawing on it as soon as it is made.
using CanvasRow = std::function<void(int y, std::uint32_t* row)>;

// A canvas of its own holding the background's pixels outside hole; those inside are
// left as they come, for an opaque layer to cover. Copying the whole background only to
// draw over most of it would cost a frame-sized copy per frame. then(y, row), when given,
// draws on each row as soon as it is copied, while it is still in the cache.
Image copiedAround(const Image& background, QRect hole, const CanvasRow& then = {})
{
    Image result = Image::uninitialized(background.size());
    if (result.isNull()) {
        return background;
    }
    const QRect h = hole.intersected(background.rect());
    const int width = background.width();
    const QImage& from = background.qimage();
    QImage& to = result.qimage();
    uchar* toBits = to.bits();
    const auto toStride = to.bytesPerLine();
    const auto copy = [](const uchar* source, uchar* target, int begin, int end) {
        if (end > begin) {
            std::memcpy(target + 4 * static_cast<std::ptrdiff_t>(begin), source + 4 * static_cast<std::ptrdiff_t>(begin),
                        4 * static_cast<std::size_t>(end - begin));
        }
    };
    ImageThreads::forEachRowBand(background.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const uchar* source = from.constScanLine(y);
            uchar* target = toBits + toStride * y;
            if (h.isEmpty() || y < h.top() || y > h.bottom()) {
                copy(source, target, 0, width);
            } else {
                copy(source, target, 0, h.left());
                copy(source, target, h.right() + 1, width);
            }
            if (then) {
                then(y, reinterpret_cast<std::uint32_t*>(target));
            }
        }
    });
    return result;
}

bool shrinksTo(QSize from, QSize size)
{
    return size.width() < from.width() && size.height() < from.height() && !size.isEmpty();
}

// The recording at its placed size; shrinking, the usual case of a recording shown whole
// inside the padding, averages areas as Image::resized does, at a fraction of its cost.
Image placedRecording(const Image& graded, QSize size)
{
    return shrinksTo(graded.size(), size) ? AreaShrink::shrunk(graded, size) : graded.resized(size);
}

// The layer's pixels inside rect (canvas pixels) put on the canvas as they are: where the
// recording is opaque, blending it gives its own bytes.
void copyInto(Image& canvas, const Layer& layer, QRect rect)
{
    const QRect r = rect.intersected(canvas.rect()).intersected(layer.rect());
    if (r.isEmpty()) {
        return;
    }
    canvas.detach();
    ImageThreads::forEachRowBand(r.height(), [&](int begin, int end) {
        for (int y = r.y() + begin; y < r.y() + end; ++y) {
            std::memcpy(canvas.row(y) + r.x(), layer.image.row(y - layer.at.y()) + (r.x() - layer.at.x()),
                        4 * static_cast<std::size_t>(r.width()));
        }
    });
}

// The recording made a row at a time (row(i, pixels) writes row i of its layer) and put on
// the canvas at placed: blended over the canvas, but copied where covered says it hides all
// under it. The bytes of the whole layer blended around covered and copied into it, without
// the layer ever stored. layRow puts canvas row y (row points at its first pixel), which
// must be one of placed's.
void layRow(std::uint32_t* row, int y, QRect placed, QRect covered, const Blur::PictureRow& recordingRow)
{
    const int width = placed.width();
    thread_local std::vector<std::uint32_t> made;
    made.resize(static_cast<std::size_t>(width));
    recordingRow(y - placed.top(), made.data());
    std::uint32_t* target = row + placed.left();
    if (covered.isEmpty() || y < covered.top() || y > covered.bottom()) {
        Blend::sourceOverRow(target, made.data(), width);
        return;
    }
    const int left = covered.left() - placed.left();
    const int right = covered.right() + 1 - placed.left();
    Blend::sourceOverRow(target, made.data(), left);
    std::memcpy(target + left, made.data() + left, 4 * static_cast<std::size_t>(right - left));
    Blend::sourceOverRow(target + right, made.data() + right, width - right);
}

void putRows(Image& canvas, QRect placed, QRect covered, const Blur::PictureRow& recordingRow)
{
    canvas.detach();
    ImageThreads::forEachRowBand(placed.height(), placed.width(), [&](int begin, int end) {
        for (int y = placed.top() + begin; y < placed.top() + end; ++y) {
            layRow(canvas.row(y), y, placed, covered, recordingRow);
        }
    });
}

// The recording as a canvas that holds its pixels: its own bitmap, or the decoded frame
// itself (shared until written); a view of part of the frame does not keep the frame alive,
// so it is copied.
Image heldCanvas(const Image& recording, const Image& source)
{
    const bool isSource = recording.size() == source.size()
                          && recording.qimage().constBits() == source.qimage().constBits();
    if (recording.isUnshared() || isSource) {
        return recording;
    }
    Image canvas = recording;
    canvas.detach();
    return canvas;
}

} // namespace

Image Compositor::shadowedBackground(const Image& background, const Layer& shadow, QRect hole)
{
    const ShadowedKey key{background.qimage().cacheKey(), shadow.image.qimage().cacheKey(), shadow.at, hole};
    {
        std::lock_guard lock(cacheLock_);
        if (shadowedBackground_ && shadowedBackgroundKey_ == key) {
            return *shadowedBackground_;
        }
    }
    Image result = background;
    Blend::sourceOver(result, shadow.image, shadow.at, 1, hole);
    std::lock_guard lock(cacheLock_);
    shadowedBackground_ = result;
    shadowedBackgroundKey_ = key;
    return result;
}

std::optional<Layer> Compositor::chromeAround(const ChromeStyle& style, const QRectF& frame)
{
    if (std::holds_alternative<ChromeStyle::None>(style.value)) {
        return std::nullopt;
    }
    ChromeKey key{style, frame};
    {
        std::lock_guard lock(cacheLock_);
        if (chromeKey_ == key) {
            return chrome_;
        }
    }
    std::optional<Layer> chrome = ChromeRenderer::drawChrome(style, frame, lookScale_).layer;
    std::lock_guard lock(cacheLock_);
    chromeKey_ = std::move(key);
    chrome_ = chrome;
    return chrome;
}

Compositor::FrameGeometry Compositor::geometryOf(const FrameLook& look) const
{
    FrameGeometry geometry;
    geometry.source = FrameLayout::sourceRect(look.zoom, look.sourceSize);
    geometry.frame = FrameLayout::frameRect(canvasSize_, look.frame.paddingFraction, geometry.source.size());
    geometry.content = FrameLayout::contentRect(ChromeRenderer::layoutOf(look.frame.chrome), geometry.frame, lookScale_);
    geometry.frameBox = ImageSpace::flip(geometry.content, canvasSize_.height());
    const PerspectiveStyle& tilt = look.frame.perspective;
    if (tilt.isEnabled && tilt.depth > 0.001) {
        geometry.perspective = FrameLayout::perspective(geometry.frameBox, tilt.tiltX, tilt.tiltY, tilt.depth, canvasSize_);
        geometry.frameBox = geometry.perspective->bbox;
    }
    return geometry;
}

Image Compositor::composeLook(const Image& source, const FrameLook& look)
{
    return composeLook(source, look, {});
}

Image Compositor::composeLook(const Image& source, const FrameLook& look, const OverRecording& overRecording)
{
    return finishLook(placeRecording(source, look), look, overRecording);
}

// Whether the frame's rows are read as they are: an ungraded zoom window inside the frame.
// A blurred extension of the frame reads all of it.
bool readsRowsAsTheyAre(const FrameLook& look, const ColorGrade& grade, QSize frameSize, QRect crop)
{
    return grade.isNeutral() && QRect(QPoint(0, 0), frameSize).contains(crop)
           && !std::holds_alternative<BackgroundStyle::BlurredExtension>(look.background.value);
}

// The recording's zoom window, graded, as the placing reads it: the picture itself, or a
// frame made two rows at a time where it is read (opaque and ungraded), made whole only for
// a step that needs the whole picture.
struct Compositor::Recording {
    Image picture;                                    // the whole frame, once there is one
    Image graded;                                     // its zoom window, graded
    const AreaShrink::RowPairs* rows = nullptr;       // until then, the frame's rows
    QRect crop;                                       // the zoom window in the frame

    QSize frameSize() const { return rows != nullptr ? rows->size : picture.size(); }
    QSize size() const { return rows != nullptr ? crop.size() : graded.size(); }
    // The zoom window's shrink to `to`, made a row at a time.
    void shrinkInRows(std::optional<AreaShrink::Rows>& shrinking, QSize to, AreaShrink::Rows::From from) const
    {
        if (rows != nullptr) {
            shrinking.emplace(*rows, crop, to, from);
        } else {
            shrinking.emplace(graded, to, from);
        }
    }
    // The frame made whole from its rows, where it has not been.
    void makeWhole()
    {
        if (rows != nullptr) {
            picture = wholeFrame(*rows);
            rows = nullptr;
        }
    }
    // The zoom window as a picture. Only ungraded rows are kept as rows.
    const Image& window()
    {
        if (rows != nullptr) {
            makeWhole();
            graded = crop == picture.rect() ? picture : picture.view(crop);
        }
        return graded;
    }
    static Image wholeFrame(const AreaShrink::RowPairs& rows)
    {
        Image frame = Image::uninitialized(rows.size);
        if (frame.isNull()) {
            return frame;
        }
        frame.detach();
        const int width = rows.size.width();
        const auto bytes = 4 * static_cast<std::size_t>(width);
        ImageThreads::forEachRowBand(rows.size.height() / 2, [&](int begin, int end) {
            std::vector<std::uint32_t> pair;
            for (int p = begin; p < end; ++p) {
                std::uint32_t* upper = frame.row(2 * p);
                std::uint32_t* lower = frame.row(2 * p + 1);
                if (lower == upper + width) {
                    rows.made(2 * p, upper);
                } else {
                    pair.resize(2 * static_cast<std::size_t>(width));
                    rows.made(2 * p, pair.data());
                    std::memcpy(upper, pair.data(), bytes);
                    std::memcpy(lower, pair.data() + width, bytes);
                }
            }
        });
        QImage pixels = frame.qimage();
        frame = Image();
        return Image::knownOpaque(std::move(pixels));
    }
};

Compositor::Placed Compositor::placeRecording(const Image& source, const FrameLook& look)
{
    Recording recording{source, Image(), nullptr, QRect()};
    return place(recording, look);
}

Compositor::Placed Compositor::placeRecording(const RecordingRows& rows, const FrameLook& look)
{
    Recording recording{Image(), Image(), &rows, QRect()};
    if (!rows.made || rows.size.isEmpty() || rows.size.height() % 2 != 0) {
        recording.rows = nullptr;   // nothing to read: placed as an empty frame would be
    }
    return place(recording, look);
}

bool Compositor::placesFromRows(const FrameLook& look, QSize frameSize) const
{
    if (!look.hasRecording) {
        return true;
    }
    // The tests place() makes on the way to a recording shrunk a row at a time, laid or
    // blurred in place, without any step that reads the whole picture.
    if (frameSize.isEmpty() || frameSize.height() % 2 != 0) {
        return false;
    }
    const FrameGeometry geometry = geometryOf(look);
    const QRect crop = FrameLayout::pixelRect(FrameLayout::sourceRect(look.zoom, QSizeF(frameSize)));
    const QRect placed = FrameLayout::pixelRect(geometry.content);
    if (!readsRowsAsTheyAre(look, animatedGrade(look), frameSize, crop) || !shrinksTo(crop.size(), placed.size())) {
        return false;
    }
    const Animated animation = look.animations.isEmpty() ? Animated{} : animatedAt(look);
    const Laying laying = layingOf(look, geometry, placed, animation, true);   // a frame made in rows is opaque
    return laying.blurring || laying.inPlace;
}

// Where a still recording lies: its zoom window and its place, when it lies inside the
// canvas, shrunk or at its own size.
static std::optional<std::pair<QRect, QRect>> stillPlace(const FrameLook& look, const Compositor::FrameGeometry& geometry,
                                                  QSize frameSize, QSize canvas)
{
    const QRect crop = FrameLayout::pixelRect(FrameLayout::sourceRect(look.zoom, QSizeF(frameSize)));
    const QRect placed = FrameLayout::pixelRect(geometry.content);
    if (geometry.perspective || !readsRowsAsTheyAre(look, look.grade, frameSize, crop) || placed.isEmpty()
        || !QRect(QPoint(0, 0), canvas).contains(placed)
        || !(placed.size() == crop.size() || shrinksTo(crop.size(), placed.size()))) {
        return std::nullopt;
    }
    return std::pair{crop, placed};
}

bool Compositor::laysStill(const Clip& clip, const FrameLook& look, QSize frameSize) const
{
    return drawsSpritesOnly(clip, look) && !frameSize.isEmpty() && frameSize.height() % 2 == 0
           && pixelSize_.width() % 2 == 0 && pixelSize_.height() % 2 == 0
           && stillPlace(look, geometryOf(look), frameSize, pixelSize_).has_value();
}

Compositor::LaidStill Compositor::laidStill(const FrameLook& look, QSize frameSize)
{
    const FrameGeometry geometry = geometryOf(look);
    const auto [crop, placed] = stillPlace(look, geometry, frameSize, pixelSize_).value_or(std::pair<QRect, QRect>());
    LaidStill still{crop, placed, renderBackground(look.background), 0, {}};
    // The canvas as place() lays it under an opaque recording laid in place: the shadow
    // blended but where the recording hides it for sure, kept for the next frames.
    const int inset = static_cast<int>(std::ceil(Generators::clampedCornerRadius(
                          look.frame.cornerRadius, geometry.content.width(), geometry.content.height()))) + 1;
    QRect covered = placed.adjusted(inset, inset, -inset, -inset);
    covered = covered.isEmpty() ? QRect() : covered;
    const ShadowStyle& shadow = look.frame.shadow;
    if (shadow.opacity > 0) {
        if (const std::optional<Layer> dropped = makeShadow(geometry.frameBox, shadow.radius,
                                                            QPointF(shadow.offsetX, shadow.offsetY), shadow.opacity,
                                                            look.frame.cornerRadius)) {
            still.under = shadowedBackground(still.under, *dropped, covered);
        }
    }
    if (std::optional<CornerMask> corners = cornerMaskOf(placed, ImageSpace::flip(geometry.content, canvasSize_.height()),
                                                         look.frame.cornerRadius)) {
        still.cornerSide = corners->side;
        still.roundRow = [corners = std::move(*corners)](int y, int width, std::uint32_t* row) {
            corners.applyToRow(y, width, row);
        };
    }
    return still;
}

Compositor::Laying Compositor::layingOf(const FrameLook& look, const FrameGeometry& geometry, QRect placed,
                                        const Animated& animation, bool opaque) const
{
    // An opaque recording laid as it is over exactly the whole canvas hides all that lies
    // under it (background, shadow): blended over them it gives its own bytes, so it is the
    // canvas itself, shared until something is drawn over it.
    const QRect canvasRect(QPoint(0, 0), pixelSize_);
    Laying laying;
    laying.coversCanvas = look.animations.isEmpty() && !geometry.perspective && opaque
                          && !(look.frame.cornerRadius > 0) && placed == canvasRect;
    // A recording blurred in place is shrunk (or copied) a row at a time as the blur reads it:
    // the sharp layer, which the blur replaces whole, is never stored. So is an opaque one laid
    // in place inside the canvas, as its rows are put on the canvas.
    laying.blurring = animation.sigma > 0 && !animation.moved() && !geometry.perspective;
    laying.inPlace = look.animations.isEmpty() && !geometry.perspective && opaque && !laying.coversCanvas
                     && canvasRect.contains(placed);
    return laying;
}

Compositor::Placed Compositor::place(Recording& recording, const FrameLook& look)
{
    if (!look.hasRecording) {
        return {renderBackground(look.background), std::nullopt};
    }
    const FrameGeometry geometry = geometryOf(look);
    const QRectF& content = geometry.content;
    const QRectF contentImageSpace = ImageSpace::flip(content, canvasSize_.height());

    // The crop comes from the decoded frame's own size, so a frame decoded at another
    // size than the recording's still shows the zoom window.
    const QRect crop = FrameLayout::pixelRect(FrameLayout::sourceRect(look.zoom, QSizeF(recording.frameSize())));
    const QRect placed = FrameLayout::pixelRect(content);
    const ColorGrade grade = animatedGrade(look);
    if (recording.rows != nullptr && !readsRowsAsTheyAre(look, grade, recording.frameSize(), crop)) {
        recording.makeWhole();
    }
    const Image& source = recording.picture;
    bool opaqueRecording = true;   // a frame made in rows is
    if (recording.rows != nullptr) {
        recording.crop = crop;
    } else {
        // All of the frame is the frame itself (held, not viewed), so the canvas can be it.
        const Image cropped = crop == source.rect() ? source : source.view(crop);
        opaqueRecording = Blend::isOpaque(cropped);
        recording.graded = drawColorGrade(cropped, grade);
    }
    const Animated animation = look.animations.isEmpty() ? Animated{} : animatedAt(look);
    const auto [coversCanvas, blurring, laying] = layingOf(look, geometry, placed, animation, opaqueRecording);
    std::optional<AreaShrink::Rows> shrinking;
    bool madeInRows = false;
    if (blurring || laying) {
        if (shrinksTo(recording.size(), placed.size())) {
            recording.shrinkInRows(shrinking, placed.size(), AreaShrink::Rows::From::image);
            madeInRows = shrinking->isValid();
        } else {
            madeInRows = recording.size() == placed.size();
        }
    }
    if (madeInRows && !shrinking) {
        recording.window();   // copied row by row from the picture
    }
    const bool blurredRows = blurring && madeInRows;
    const bool laidRows = laying && madeInRows;
    // An enlarged recording blurred in place is blurred from a copy resized to half its
    // place, which the blur reads instead of halving the enlarged one.
    const bool blurredEnlarged = blurring && !madeInRows && Blur::blursFromHalf(pixelSize_, placed, animation.sigma);
    Image laidRecording =
        madeInRows || blurredEnlarged ? Image() : placedRecording(recording.window(), placed.size());

    const QRectF& frameBox = geometry.frameBox;
    std::optional<Layer> chrome = chromeAround(look.frame.chrome, geometry.frame);
    std::optional<Layer> layer;
    if (!laidRecording.isNull()) {
        layer = applyRoundedCorners(Layer{std::move(laidRecording), placed.topLeft()}, contentImageSpace,
                                    look.frame.cornerRadius);
        if (geometry.perspective) {
            const PerspectiveStyle& tilt = look.frame.perspective;
            layer = drawPerspective(*layer, contentImageSpace, tilt.tiltX, tilt.tiltY, tilt.depth).layer;
            // The chrome tilts (and moves) with the recording and is not drawn again.
            if (chrome) {
                if (const auto tilted = ChromeRenderer::tilted(*chrome, placed, *geometry.perspective, pixelSize_)) {
                    Blend::sourceOver(layer->image, tilted->image, tilted->at - layer->at);
                }
                chrome.reset();
            }
        }
    }

    const bool recordingIsCanvas = layer && coversCanvas;
    Image canvas;
    if (recordingIsCanvas) {
        canvas = heldCanvas(layer->image, source);
        layer.reset();
    } else {
        const auto* extension = std::get_if<BackgroundStyle::BlurredExtension>(&look.background.value);
        canvas = extension ? blurredExtension(source, extension->blurRadius) : renderBackground(look.background);
    }

    const ShadowStyle& shadow = look.frame.shadow;
    std::optional<Layer> dropped;
    if (shadow.opacity > 0 && !recordingIsCanvas) {
        dropped = makeShadow(frameBox, shadow.radius, QPointF(shadow.offsetX, shadow.offsetY), shadow.opacity,
                             look.frame.cornerRadius);
    }

    // Where the recording will cover the canvas for sure, nothing under it needs drawing. An
    // animated one does so only in place and unfaded, and blurred only farther in than the
    // blur reaches: there every pixel it mixes is opaque, so it is too. So does one enlarged
    // and blurred from half its size, though no layer of it is made.
    const bool animated = (layer || blurredRows || blurredEnlarged) && !look.animations.isEmpty();
    const QRect layerRect = layer ? layer->rect() : madeInRows || blurredEnlarged ? placed : QRect();
    QRect covered;
    bool copiedLater = false;
    if (!layerRect.isEmpty() && !geometry.perspective && opaqueRecording && !animation.moved()
        && animation.opacity == 1) {
        const int inset = static_cast<int>(std::ceil(Generators::clampedCornerRadius(
                              look.frame.cornerRadius, content.width(), content.height()))) + 1
                          + (animation.sigma > 0 ? Blur::reach(animation.sigma) : 0);
        covered = layerRect.adjusted(inset, inset, -inset, -inset);
        // Inset past its middle, a small layer covers nothing: an inverted rectangle would
        // be taken for its mirror image as a hole.
        covered = covered.isEmpty() ? QRect() : covered;
        if (!covered.isEmpty() && !canvas.isUnshared()) {
            // A kept background: the shadow around a frame that stays put is blended once,
            // everywhere when a blur's reach, and with it the hole, changes from frame to frame.
            if (dropped) {
                canvas = shadowedBackground(canvas, *dropped, animated ? QRect() : covered);
                dropped.reset();
            }
            // A recording laid a row at a time is laid on each row as it is copied, below.
            copiedLater = laidRows;
            if (!copiedLater) {
                canvas = copiedAround(canvas, covered);
            }
        }
    }

    if (dropped) {
        // A kept background takes the shadow once here too (an animated recording covers
        // nothing for sure); one made for this frame alone takes it directly.
        if (canvas.isUnshared()) {
            Blend::sourceOver(canvas, dropped->image, dropped->at, 1, covered);
        } else {
            canvas = shadowedBackground(canvas, *dropped, covered);
        }
    }
    if (madeInRows) {
        const std::optional<CornerMask> corners = cornerMaskOf(placed, contentImageSpace, look.frame.cornerRadius);
        const int width = placed.width();
        // Read only, from several threads: its rows are never taken for writing.
        const Image& window = recording.graded;
        const auto recordingRow = [&](int y, std::uint32_t* row) {
            if (shrinking) {
                shrinking->row(y, row);
            } else {
                std::memcpy(row, window.row(y), 4 * static_cast<std::size_t>(width));
            }
            if (corners) {
                corners->applyToRow(y, width, row);
            }
        };
        if (blurredRows) {
            if (!shrinking || !blurFromHalf(canvas, recording, placed, look.frame.cornerRadius, animation, covered)) {
                Blur::gaussianOntoCanvas(canvas, placed.size(), recordingRow, placed.topLeft(), animation.sigma,
                                         animation.opacity, covered);
            }
        } else if (copiedLater) {
            Image laid = copiedAround(canvas, covered, [&](int y, std::uint32_t* row) {
                if (y >= placed.top() && y <= placed.bottom()) {
                    layRow(row, y, placed, covered, recordingRow);
                }
            });
            if (laid.isUnshared()) {
                canvas = std::move(laid);
            } else {
                putRows(canvas, placed, covered, recordingRow);   // no canvas of its own could be made
            }
        } else if (laidRows) {
            putRows(canvas, placed, covered, recordingRow);
        }
    } else if (blurredEnlarged) {
        if (!blurFromHalf(canvas, recording, placed, look.frame.cornerRadius, animation, covered)) {
            const Layer whole = applyRoundedCorners(Layer{placedRecording(recording.window(), placed.size()), placed.topLeft()},
                                                    contentImageSpace, look.frame.cornerRadius);
            Blur::gaussianOntoCanvas(canvas, whole.image, whole.at, animation.sigma, animation.opacity);
        }
    } else if (animated) {
        drawAnimated(canvas, *layer, frameBox, animation);
    } else if (layer && !covered.isEmpty()) {
        Blend::sourceOver(canvas, layer->image, layer->at, 1, covered);
        copyInto(canvas, *layer, covered);
    } else if (layer) {
        Blend::sourceOver(canvas, layer->image, layer->at);
    }
    if (chrome) {
        Blend::sourceOver(canvas, chrome->image, chrome->at);
    }
    return {std::move(canvas), geometry};
}

Image Compositor::finishLook(Placed placed, const FrameLook& look, const OverRecording& overRecording)
{
    if (!placed.geometry) {
        return std::move(placed.canvas);
    }
    const FrameGeometry& geometry = *placed.geometry;
    const QRectF& content = geometry.content;
    Image canvas = std::move(placed.canvas);
    if (overRecording) {
        overRecording(canvas, geometry);
    }

    // The cursor on the canvas, through the source and content rectangles.
    std::optional<QPointF> cursorPoint;
    const QRectF& zoomed = geometry.source;
    if (look.cursor && zoomed.width() > 0 && zoomed.height() > 0) {
        cursorPoint = QPointF(content.x() + (look.cursor->x() - zoomed.x()) * content.width() / zoomed.width(),
                              content.y() + (look.cursor->y() - zoomed.y()) * content.height() / zoomed.height());
    }
    canvas = applyCinematicEffects(std::move(canvas), look, cursorPoint);

    const MotionBlurConfig& blur = look.motionBlur;
    if (blur.cursorStrength > 0 || blur.zoomStrength > 0 || blur.panStrength > 0) {
        canvas = applyMotionBlur(canvas, blur.zoomStrength, blur.panStrength, look.zoom, look.previousZoom);
    }
    return canvas;
}

bool Compositor::blurFromHalf(Image& canvas, Recording& graded, QRect placed, double cornerRadius,
                              const Animated& animated, QRect covered)
{
    if (!Blur::blursFromHalf(canvas.size(), placed, animated.sigma)) {
        return false;
    }
    const QRect halfPlaced(placed.topLeft() / 2, placed.size() / 2);
    // A shrunk recording is halved exactly, then shrunk the rest of the way: the shrink reads
    // a quarter of the pixels, with at most two source pixels to one, each halved row made as
    // the shrink reads it. An enlarged one is resized straight to half size.
    // A zoomed-in one that is still larger than half its place is shrunk straight there, a
    // row at a time, by the same area resampling.
    const bool shrunk = shrinksTo(graded.size(), placed.size());
    const bool shrunkToHalf = !shrunk && shrinksTo(graded.size(), halfPlaced.size());
    std::optional<AreaShrink::Rows> shrinking;
    if (shrunk || shrunkToHalf) {
        graded.shrinkInRows(shrinking, halfPlaced.size(),
                            shrunk ? AreaShrink::Rows::From::halvedImage : AreaShrink::Rows::From::image);
    }
    // Read only, from several threads.
    const Image half = shrinking ? Image() : graded.window().resized(halfPlaced.size());
    if (shrinking ? !shrinking->isValid() : half.isNull()) {
        return false;
    }
    const std::optional<CornerMask> corners =
        cornerMaskOf(halfPlaced, ImageSpace::flip(QRectF(halfPlaced), canvasSize_.height()), cornerRadius / 2);
    const int width = halfPlaced.width();
    const Blur::PictureRow halfRow = [&](int y, std::uint32_t* row) {
        if (shrinking) {
            shrinking->row(y, row);
        } else {
            std::memcpy(row, half.row(y), 4 * static_cast<std::size_t>(width));
        }
        if (corners) {
            corners->applyToRow(y, width, row);
        }
    };
    // A large deviation is blurred from a quarter of the size, made from the half rows.
    return Blur::gaussianOntoCanvasFromQuarter(canvas, placed.size(), halfRow, placed.topLeft(), animated.sigma,
                                               animated.opacity, covered)
           || Blur::gaussianOntoCanvasFromHalf(canvas, placed.size(), halfRow, placed.topLeft(), animated.sigma,
                                               animated.opacity, covered);
}

Compositor::Animated Compositor::animatedAt(const FrameLook& look) const
{
    const ProjectTime at{look.seconds};
    const AnimationBag& bag = look.animations;
    const double blur = bag.value(AnimatablePropertyID::blur, at, 0);
    return Animated{bag.value(AnimatablePropertyID::scale, at, 1),
                    bag.value(AnimatablePropertyID::rotation, at, 0),
                    bag.value(AnimatablePropertyID::positionX, at, 0),
                    bag.value(AnimatablePropertyID::positionY, at, 0),
                    blur > 0.01 ? std::min(blur, 100.0) * lookScale_ : 0.0,
                    static_cast<float>(std::max(bag.value(AnimatablePropertyID::opacity, at, 1.0), 0.0))};
}

void Compositor::drawAnimated(Image& canvas, const Layer& layer, const QRectF& frameBox, const Animated& animated) const
{
    const auto& [scale, rotation, positionX, positionY, sigma, opacity] = animated;
    Image moved;
    Layer shown = layer;
    if (animated.moved()) {
        // In image space: p -> m + s R(r) (p + offset - m), R turning counter-clockwise.
        const QPointF m = frameBox.center();
        const QTransform imageSpace = QTransform::fromTranslate(canvasSize_.width() * positionX - m.x(),
                                                                -canvasSize_.height() * positionY - m.y()) *
                                      QTransform().rotate(rotation) * QTransform::fromScale(scale, scale) *
                                      QTransform::fromTranslate(m.x(), m.y());
        const QTransform placement = QTransform::fromTranslate(layer.at.x(), layer.at.y()) *
                                     ImageSpace::flip(imageSpace, canvasSize_.height());
        moved = Image::transparent(pixelSize_);
        Transform::drawTransformed(moved, layer.image, placement);
        // Smoothed edges reach a pixel past the mapped rectangle; nothing is drawn beyond,
        // so only what was drawn is blurred or blended.
        QRect drawn = placement.mapRect(QRectF(layer.image.rect())).toAlignedRect().adjusted(-2, -2, 2, 2);
        drawn = drawn.intersected(moved.rect());
        shown = Layer{moved.view(drawn), drawn.topLeft()};
    }
    if (sigma > 0) {
        // Blurred as it is blended: the full-size blurred layer is never stored.
        Blur::gaussianOntoCanvas(canvas, shown.image, shown.at, sigma, opacity);
    } else {
        Blend::sourceOver(canvas, shown.image, shown.at, opacity);
    }
}

Image Compositor::applyCinematicEffects(Image canvas, const FrameLook& look, std::optional<QPointF> cursorPoint)
{
    const double w = canvasSize_.width();
    const QPointF centre(w / 2, canvasSize_.height() / 2);
    if (const SpotlightConfig& c = look.spotlight; c.isEnabled) {
        const double r = w * c.radius;
        canvas = CinematicEffects::spotlight(std::move(canvas), c.followsCursor && cursorPoint ? *cursorPoint : centre, r,
                                             r * c.feather, c.dimOpacity);
    }
    if (const DepthOfFieldConfig& c = look.depthOfField; c.isEnabled) {
        canvas = CinematicEffects::depthOfField(std::move(canvas), cursorPoint.value_or(centre), w * c.focusRadius, c.falloff,
                                                c.blurRadius);
    }
    if (const DynamicVignetteConfig& c = look.dynamicVignette; c.isEnabled) {
        canvas = CinematicEffects::vignette(std::move(canvas), c.followsCursor && cursorPoint ? *cursorPoint : centre,
                                            w * c.radius, c.intensity);
    }
    if (const FilmLookConfig& c = look.filmLook; c.isEnabled) {
        // The frame index seeds the grain, so it moves like film from frame to frame.
        // Grains finer than a pixel of a smaller canvas average out as they would when the
        // full-size frame is scaled down: weaker by the part of a pixel they are.
        double grainSize = std::max(c.grainSize, 1.0) * lookScale_;
        const double grainIntensity = grainSize < 1 ? c.grainIntensity * grainSize : c.grainIntensity;
        if (lookScale_ < 1) {
            // Grains of 1, 2 or 4 pixels are widened row by row; others make the whole noise
            // enlarged every frame, which a preview cannot afford for grain nobody can measure.
            grainSize = grainSize < 1.5 ? 1 : grainSize < 3 ? 2 : grainSize < 6 ? 4 : grainSize;
        }
        canvas = CinematicEffects::filmLook(std::move(canvas), grainIntensity, grainSize, c.halation * lookScale_,
                                            static_cast<std::uint32_t>(FrameLayout::frameIndex(look.seconds)));
    }
    if (const ChromaticAberrationConfig& c = look.chromaticAberration; c.isEnabled) {
        // Fringes only while the zoom window moves: a steady zoom has no speed.
        const auto motion = FrameLayout::zoomMotion(look.zoom, look.previousZoom);
        const double amount = motion.strength * c.strength;
        if (motion.isZooming && amount > 0.3) {
            canvas = CinematicEffects::chromaticAberration(std::move(canvas), amount);
        }
    }
    return canvas;
}
