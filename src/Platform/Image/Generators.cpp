#include "Platform/Image/Generators.h"

#include "Math/Numeric.h"
#include "Platform/Image/ParallelRows.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Generators {
namespace {

// The colour at t in 0...1 between a and b, as a pixel word.
std::uint32_t mix(const PremultipliedColor& a, const PremultipliedColor& b, float t)
{
    return PremultipliedColor{lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)}.toPixel();
}

// Gradient colours at 1/1024 steps of t, so a row costs a table look-up per pixel.
struct Ramp {
    static constexpr int kSteps = 1024;
    std::uint32_t colors[kSteps + 1];
    Ramp(const PremultipliedColor& a, const PremultipliedColor& b)
    {
        for (int i = 0; i <= kSteps; ++i) {
            colors[i] = mix(a, b, static_cast<float>(i) / kSteps);
        }
    }
    std::uint32_t at(double t) const
    {
        return colors[static_cast<int>(clamp(t, 0.0, 1.0) * kSteps + 0.5)];
    }
};

template <class T>
Image fillRows(QSize size, T colorAt)
{
    Image image = Image::uninitialized(size);
    if (image.isNull()) {
        return image;
    }
    const int width = image.width();
    ImageThreads::forEachRowBand(image.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint32_t* row = image.row(y);
            for (int x = 0; x < width; ++x) {
                row[x] = colorAt(x + 0.5, y + 0.5);
            }
        }
    });
    return image;
}

} // namespace

Image linearGradient(QSize size, QPointF p0, PremultipliedColor c0, QPointF p1, PremultipliedColor c1)
{
    const QPointF d = p1 - p0;
    const double length2 = QPointF::dotProduct(d, d);
    if (length2 == 0) {
        return Image::filled(size, c0);
    }
    const Ramp ramp(c0, c1);
    return fillRows(size, [&](double x, double y) {
        return ramp.at(((x - p0.x()) * d.x() + (y - p0.y()) * d.y()) / length2);
    });
}

Image radialGradient(QSize size, QPointF center, double r0, PremultipliedColor c0, double r1, PremultipliedColor c1)
{
    const std::uint32_t inner = c0.toPixel();
    const std::uint32_t outer = c1.toPixel();
    if (r1 <= r0) {
        const double limit = r0 * r0;
        return fillRows(size, [&](double x, double y) {
            const double dx = x - center.x();
            const double dy = y - center.y();
            return dx * dx + dy * dy <= limit ? inner : outer;
        });
    }
    // Whole rows at a time in single precision: every mask and vignette is one of these.
    const Ramp ramp(c0, c1);
    Image image = Image::uninitialized(size);
    if (image.isNull()) {
        return image;
    }
    const int width = image.width();
    const auto cx = static_cast<float>(center.x());
    const auto cy = static_cast<float>(center.y());
    const auto start = static_cast<float>(r0);
    const auto scale = static_cast<float>(Ramp::kSteps / (r1 - r0));
    ImageThreads::forEachRowBand(image.height(), [&](int begin, int end) {
        std::vector<int> steps(static_cast<std::size_t>(width));
        for (int y = begin; y < end; ++y) {
            const float dy = static_cast<float>(y) + 0.5f - cy;
            const float dy2 = dy * dy;
            for (int x = 0; x < width; ++x) {
                const float dx = static_cast<float>(x) + 0.5f - cx;
                const float t = (std::sqrt(dx * dx + dy2) - start) * scale;
                steps[static_cast<std::size_t>(x)] =
                    static_cast<int>(std::min(std::max(t, 0.0f), static_cast<float>(Ramp::kSteps)) + 0.5f);
            }
            std::uint32_t* row = image.row(y);
            for (int x = 0; x < width; ++x) {
                row[x] = ramp.colors[steps[static_cast<std::size_t>(x)]];
            }
        }
    });
    return image;
}

Image noise(QSize size, std::uint32_t seed)
{
    Image image = Image::uninitialized(size);
    if (image.isNull()) {
        return image;
    }
    const std::ptrdiff_t stride = image.qimage().bytesPerLine() / 4;
    std::uint32_t* const bits = image.row(0);
    ImageThreads::forEachRowBand(image.height(), [&](int begin, int end) {
        noiseRows(seed, image.width(), begin, end - begin, bits + begin * stride, stride);
    });
    return image;
}

namespace {

constexpr int kNoiseLanes = 8;

// xorshift32 seeded per row, so bands give the same noise on any thread count. A row's
// chain is serial, so eight rows run side by side in the lanes of one loop, written
// interleaved (interleaved[8 x + lane]).
__attribute__((target_clones("avx2", "default"))) void noiseLanes(const std::uint32_t* seeds, int width,
                                                                   std::uint32_t* __restrict interleaved)
{
    std::uint32_t state[kNoiseLanes];
    for (int lane = 0; lane < kNoiseLanes; ++lane) {
        state[lane] = seeds[lane];
    }
    for (int x = 0; x < width; ++x) {
        for (int lane = 0; lane < kNoiseLanes; ++lane) {
            std::uint32_t s = state[lane];
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            state[lane] = s;
            interleaved[kNoiseLanes * x + lane] = 0xff000000u | (s & 0x00ffffffu);
        }
    }
}

} // namespace

void noiseRows(std::uint32_t seed, int width, int firstRow, int count, std::uint32_t* rows, std::ptrdiff_t stride)
{
    if (width <= 0) {
        return;
    }
    thread_local std::vector<std::uint32_t> interleaved;
    interleaved.resize(static_cast<std::size_t>(width) * kNoiseLanes);
    for (int block = 0; block < count; block += kNoiseLanes) {
        std::uint32_t seeds[kNoiseLanes];
        for (int lane = 0; lane < kNoiseLanes; ++lane) {
            const std::uint32_t state =
                (seed ^ 0x9e3779b9u) + static_cast<std::uint32_t>(firstRow + block + lane) * 0x85ebca6bu;
            seeds[lane] = state == 0 ? 1u : state;
        }
        noiseLanes(seeds, width, interleaved.data());
        const int lanes = std::min(kNoiseLanes, count - block);
        for (int lane = 0; lane < lanes; ++lane) {
            std::uint32_t* row = rows + (block + lane) * stride;
            const std::uint32_t* from = interleaved.data() + lane;
            for (int x = 0; x < width; ++x) {
                row[x] = from[kNoiseLanes * x];
            }
        }
    }
}

double clampedCornerRadius(double radius, double width, double height)
{
    const double limit = std::max(0.0, std::min(width, height) / 2);
    return clamp(radius, 0.0, limit);
}

Image roundedRect(QSize size, QRectF rect, double radius, PremultipliedColor fill, PremultipliedColor background)
{
    Image image = Image::filled(size, background);
    if (image.isNull()) {
        return image;
    }
    const double r = clampedCornerRadius(radius, rect.width(), rect.height());
    QPainter painter(&image.qimage());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(rect, r, r);
    const float a = fill.a > 0 ? fill.a : 1.0f;
    painter.fillPath(path, QColor::fromRgbF(fill.r / a, fill.g / a, fill.b / a, fill.a));
    return image;
}

} // namespace Generators
