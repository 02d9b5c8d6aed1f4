/*
 * Builds the canvas-sized picture that lies under the recording. renderBackground picks a builder
 * by the alternative the style holds and keeps the latest result together with its style, under
 * cacheLock_. Wallpapers and custom images are decoded by pictureBackground and cut to the canvas
 * by coverCanvas. A blurred extension needs the current frame, so place() calls blurredExtension
 * directly and that result is not kept here. Where no picture can be made, a plain fill of the
 * canvas's size takes its place.
 */
#include "Compositor/Compositor.h"

#include "Document/GradientFill.h"
#include "Document/Wallpapers.h"
#include "Platform/Image/Blend.h"
#include "Platform/Image/Blur.h"
#include "Platform/Image/Generators.h"
#include "Platform/Image/ImageSpace.h"

#include <QImageReader>

#include <cmath>

namespace {

// The colour's own alpha is dropped here, so a half-transparent stop is still drawn solid.
PremultipliedColor opaque(const RGBAColor& color)
{
    return PremultipliedColor::fromStraight(color.r, color.g, color.b, 1);
}

const PremultipliedColor kMissingPicture = PremultipliedColor::fromStraight(0.08, 0.08, 0.1, 1);
// Returned by renderBackground too, which has no frame to extend.
const PremultipliedColor kExtensionPlaceholder = PremultipliedColor::fromStraight(0.05, 0.05, 0.08, 1);

// Joins the lambdas' call operators into one overload set, from which std::visit picks by the
// alternative's type. An alternative that no lambda accepts stops the build.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

Image Compositor::renderGradient(const GradientFill& fill) const
{
    if (fill.stops.empty()) {
        return Image::filled(pixelSize_, PremultipliedColor{0, 0, 0, 1});
    }
    if (fill.stops.size() == 1) {
        return Image::filled(pixelSize_, opaque(fill.stops.front().color));
    }
    // The line is computed in image space; every stop is drawn opaque.
    const auto line = FrameLayout::gradientLine(canvasSize_, fill.angleDegrees);
    const double h = canvasSize_.height();
    const QPointF start = ImageSpace::flip(line[0], h);
    const QPointF end = ImageSpace::flip(line[1], h);
    // Two stops that span the whole line need no locations: 0 and 1 qualify, while 0.2 and 1 go
    // through the list below.
    const bool ends = fill.stops.size() == 2 && fill.stops.front().location <= 0 && fill.stops.back().location >= 1;
    if (ends) {
        return Generators::linearGradient(pixelSize_, start, opaque(fill.stops.front().color), end,
                                          opaque(fill.stops.back().color));
    }
    std::vector<Generators::GradientStop> stops;
    stops.reserve(fill.stops.size());
    for (const GradientStop& stop : fill.stops) {
        stops.push_back({stop.location, opaque(stop.color)});
    }
    return Generators::linearGradient(pixelSize_, start, end, std::move(stops));
}

// Scales the picture to fill the canvas and cuts off what hangs over. A null result means the
// resize failed, and both callers answer it with a plain fill.
Image Compositor::coverCanvas(const Image& picture) const
{
    const auto fill = FrameLayout::scaleToFill(QSizeF(picture.size()), canvasSize_);
    // Rounded up so that no edge falls short: at a scale of 1.40625, a width of 1366 gives 1920.9
    // and becomes 1921.
    const QSize scaled(static_cast<int>(std::ceil(picture.width() * fill.scale)),
                       static_cast<int>(std::ceil(picture.height() * fill.scale)));
    const Image enlarged = picture.resized(scaled);
    if (enlarged.isNull()) {
        return {};
    }
    // Floor moves a negative offset outwards, where the cast alone would move it inwards: -0.47
    // becomes -1, and a picture 1921 wide then ends exactly at 1920.
    const QPoint at(static_cast<int>(std::floor(fill.offset.x())), static_cast<int>(std::floor(fill.offset.y())));
    if (at == QPoint(0, 0) && enlarged.size() == pixelSize_) {
        return enlarged;  // already the canvas, as for a recording of the canvas's size
    }
    Image covered = Image::transparent(pixelSize_);
    Blend::sourceOver(covered, enlarged, at);
    return covered;
}

// The radius is raised to at least 10, so a style asking for 4 is blurred as 10.
Image Compositor::blurredExtension(const Image& source, double blurRadius) const
{
    const Image covered = source.isNull() ? Image() : coverCanvas(source);
    if (covered.isNull()) {
        return Image::filled(pixelSize_, kExtensionPlaceholder);
    }
    // Edges clamped before blurring: a video never gets dark fading borders.
    return Blur::gaussian(covered, std::max(blurRadius, 10.0), Blur::Edges::clamp);
}

Image Compositor::pictureBackground(const std::optional<std::filesystem::path>& file) const
{
    if (file) {
        QImageReader reader(QString::fromStdString(file->string()));
        // Set before read(), so a photo stored sideways is turned upright by its orientation data.
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // The size is asked for before decoding, so a picture over the limit is never decoded. An
        // invalid size only means the reader cannot tell in advance, so the read is still tried.
        if (!size.isValid() || bitmapSizeAllowed(size)) {
            const Image picture(reader.read());
            if (!picture.isNull()) {
                if (Image covered = coverCanvas(picture); !covered.isNull()) {
                    return covered;
                }
            }
        }
    }
    return Image::filled(pixelSize_, kMissingPicture);
}

Image Compositor::renderBackground(const BackgroundStyle& style)
{
    // The one stage that builds under the lock: consecutive frames ask for the same
    // background, and a second thread should wait for it rather than build it twice.
    std::lock_guard lock(cacheLock_);
    // Returning the kept image also spares later work: shadowedBackground keys on the pixels'
    // cacheKey, so an equal background built anew would have its shadow blended again.
    if (backgroundCache_ && backgroundCacheKey_ == style) {
        return *backgroundCache_;
    }
    Image image = std::visit(
        Overloaded{
            [&](const BackgroundStyle::Solid& solid) {
                // Unlike the gradient's stops, a solid colour keeps its alpha.
                return Image::filled(pixelSize_, PremultipliedColor::fromStraight(solid.color.r, solid.color.g,
                                                                                  solid.color.b, solid.color.a));
            },
            [&](const BackgroundStyle::Gradient& gradient) { return renderGradient(gradient.fill); },
            [&](const BackgroundStyle::Wallpaper& wallpaper) {
                return pictureBackground(Wallpapers::file(wallpaper.name, resources_));
            },
            [&](const BackgroundStyle::CustomImage&) { return pictureBackground(backgroundPicture(style)); },
            [&](const BackgroundStyle::BlurredExtension&) { return Image::filled(pixelSize_, kExtensionPlaceholder); },
        },
        style.value);
    backgroundCache_ = image;
    backgroundCacheKey_ = style;
    return image;
}
