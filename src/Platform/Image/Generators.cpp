/*
 * Makes images by working out a colour for each pixel centre or by running a seeded noise chain
 * along each row. Gradients that interpolate first tabulate their colours at 1025 places; bands of
 * rows then only read that table and write their own rows. Noise goes to a vector or plain
 * routine, whichever the processor supports, and the rounded rectangle is drawn by QPainter.
 */
#include "Platform/Image/Generators.h"

#include "Math/Numeric.h"
#include "Platform/Image/NoiseRows.h"
#include "Platform/Image/ParallelRows.h"
#include "Support/ProcessorFeatures.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace Generators {
namespace {

// The colour at t in 0...1 between a and b, as a pixel word.
std::uint32_t mix(const PremultipliedColor& a, const PremultipliedColor& b, float t)
{
    // Premultiplied components are interpolated, so each end counts by its alpha and a fully
    // transparent end adds no tint.
    return PremultipliedColor{lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)}.toPixel();
}

// Gradient colours at 1/1024 steps of t, so a row costs a table look-up per pixel.
struct Ramp {
    static constexpr int kSteps = 1024;
    // One entry more than there are steps, so that t = 1 has its own place at index 1024.
    std::uint32_t colors[kSteps + 1];
    Ramp(const PremultipliedColor& a, const PremultipliedColor& b)
    {
        for (int i = 0; i <= kSteps; ++i) {
            colors[i] = mix(a, b, static_cast<float>(i) / kSteps);
        }
    }
    std::uint32_t at(double t) const
    {
        // Adding 0.5 before the cast rounds to the nearest entry: t = 0.25 gives 256.5, so 256,
        // and t = 1 gives 1024.5, so 1024, the last entry.
        return colors[static_cast<int>(clamp(t, 0.0, 1.0) * kSteps + 0.5)];
    }
};

// One colorAt serves all bands, so it must cope with concurrent calls; the callers here pass
// lambdas that only read what they capture.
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
        // The pixel centre projected on the line, as a fraction of its length: from (0, 0) to (10,
        // 0), x = 2.5 gives 25 / 100 = 0.25. Values outside 0...1 are clamped by the ramp, which
        // extends the end colours.
        return ramp.at(((x - p0.x()) * d.x() + (y - p0.y()) * d.y()) / length2);
    });
}

Image linearGradient(QSize size, QPointF p0, QPointF p1, std::vector<GradientStop> stops)
{
    if (stops.empty()) {
        return Image::transparent(size);
    }
    for (GradientStop& stop : stops) {
        // Not-a-number has no place in an ordering, so it must be gone before the sort; infinities
        // become 0 as well.
        stop.location = std::isfinite(stop.location) ? std::clamp(stop.location, 0.0, 1.0) : 0.0;
    }
    // Stability keeps stops at one location in the caller's order, which makes a hard edge: with
    // red then blue at 0.5, entries below 0.5 blend towards red and the entry at 0.5 is blue.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const GradientStop& a, const GradientStop& b) { return a.location < b.location; });
    // One table of the whole line, as the two-colour ramp has.
    constexpr int kSteps = 1024;
    std::vector<std::uint32_t> colors(kSteps + 1);
    // Counts the stops at or before t. As t only grows, the count never steps back and the table
    // is filled in one sweep over the stops.
    std::size_t next = 0;
    for (int i = 0; i <= kSteps; ++i) {
        const double t = static_cast<double>(i) / kSteps;
        while (next < stops.size() && stops[next].location <= t) {
            ++next;
        }
        if (next == 0) {
            colors[static_cast<std::size_t>(i)] = stops.front().color.toPixel();
        } else if (next == stops.size()) {
            colors[static_cast<std::size_t>(i)] = stops.back().color.toPixel();
        } else {
            const GradientStop& a = stops[next - 1];
            const GradientStop& b = stops[next];
            const double span = b.location - a.location;
            // Stops at 0.25 and 0.75 give (0.5 - 0.25) / 0.5 = 0.5 at t = 0.5, an even mix.
            colors[static_cast<std::size_t>(i)] =
                mix(a.color, b.color, span > 0 ? static_cast<float>((t - a.location) / span) : 1.0f);
        }
    }
    const QPointF d = p1 - p0;
    const double length2 = QPointF::dotProduct(d, d);
    if (length2 == 0) {
        // The stops are sorted by now, so this is the colour with the lowest location, not the one
        // passed first.
        return Image::filled(size, stops.front().color);
    }
    return fillRows(size, [&](double x, double y) {
        const double t = ((x - p0.x()) * d.x() + (y - p0.y()) * d.y()) / length2;
        return colors[static_cast<std::size_t>(clamp(t, 0.0, 1.0) * kSteps + 0.5)];
    });
}

Image radialGradient(QSize size, QPointF center, double r0, PremultipliedColor c0, double r1, PremultipliedColor c1)
{
    const std::uint32_t inner = c0.toPixel();
    const std::uint32_t outer = c1.toPixel();
    // Equal radii would make the scale below divide by zero. Squared distances are compared, so no
    // root is needed, and a centre exactly at r0 counts as inner.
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
    // Includes the table size, so a distance turns straight into an index: radii 10 and 20 give
    // 102.4 per pixel, and a distance of 15 gives 512.
    const auto scale = static_cast<float>(Ramp::kSteps / (r1 - r0));
    ImageThreads::forEachRowBand(image.height(), [&](int begin, int end) {
        // Each band has its own buffer, so bands never share indices. Working them out apart from
        // the look-ups leaves a loop of plain arithmetic.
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
    // Bytes per line over four, because noiseRows steps through 32-bit pixels.
    const std::ptrdiff_t stride = image.qimage().bytesPerLine() / 4;
    std::uint32_t* const bits = image.row(0);
    ImageThreads::forEachRowBand(image.height(), [&](int begin, int end) {
        // The row's number in the whole image goes in with the seed, so the picture does not
        // depend on how the rows are split into bands.
        noiseRows(seed, image.width(), begin, end - begin, bits + begin * stride, stride);
    });
    return image;
}

void noiseRows(std::uint32_t seed, int width, int firstRow, int count, std::uint32_t* rows, std::ptrdiff_t stride)
{
    const bool avx2 = ProcessorFeatures::hasAvx2();
    for (int block = 0; block < count; block += 8) {
        // The AVX2 routine keeps one row in each of eight lanes, so it takes at most eight: a
        // count of 20 runs as 8, 8 and 4.
        const int n = std::min(8, count - block);
        if (avx2) {
            GeneratorsAvx2::noiseRows(seed, width, firstRow + block, n, rows + block * stride, stride);
            continue;
        }
        for (int r = 0; r < n; ++r) {
            NoiseRows::noiseRow(NoiseRows::noiseSeed(seed, firstRow + block + r), 0, width,
                                rows + (block + r) * stride);
        }
    }
}

void laneNoiseRows(std::uint32_t seed, int width, int firstRow, int count, std::uint32_t* rows, std::ptrdiff_t stride)
{
    // Tested first, since processors with AVX-512 have AVX2 too and would otherwise take the
    // narrower path.
    if (ProcessorFeatures::hasAvx512()) {
        GeneratorsAvx512::laneNoiseRows(seed, width, firstRow, count, rows, stride);
    } else if (ProcessorFeatures::hasAvx2()) {
        GeneratorsAvx2::laneNoiseRows(seed, width, firstRow, count, rows, stride);
    } else {
        NoiseRows::laneNoiseRows(seed, width, firstRow, count, rows, stride);
    }
}

double clampedCornerRadius(double radius, double width, double height)
{
    // A negative side gives a limit of 0, which keeps the clamp's bounds in order. For 100 x 40
    // the limit is 20, so a radius of 30 becomes 20.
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
    // Source replaces the background instead of blending over it, so a translucent fill keeps its
    // own alpha; only the antialiased edge mixes the two.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(rect, r, r);
    // QColor takes straight components, so the premultiplied ones are divided by alpha: 0.25 at
    // alpha 0.5 becomes 0.5. With zero alpha the divisor is 1, which avoids 0 / 0.
    const float a = fill.a > 0 ? fill.a : 1.0f;
    painter.fillPath(path, QColor::fromRgbF(fill.r / a, fill.g / a, fill.b / a, fill.a));
    return image;
}

} // namespace Generators
