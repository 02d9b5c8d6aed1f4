#include "Platform/Image/Blend.h"

#include "Math/Numeric.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/PixelMath.h"

#include <cmath>

using namespace PixelMath;

namespace Blend {
namespace {

// Runs rowWork(lowerRow, upperRow, count) over the overlap of the upper image placed at
// `at` on the lower one, row-parallel.
template <class RowWork>
void forOverlap(Image& lower, const Image& upper, QPoint at, RowWork rowWork)
{
    const QRect overlap = lower.rect().intersected(QRect(at, upper.size()));
    if (overlap.isEmpty()) {
        return;
    }
    lower.detach();
    ImageThreads::forEachRowBand(overlap.height(), [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const int y = overlap.y() + i;
            rowWork(lower.row(y) + overlap.x(), upper.row(y - at.y()) + (overlap.x() - at.x()), overlap.width());
        }
    });
}

std::uint32_t toByte(float v)
{
    return static_cast<std::uint32_t>(std::lround(clamp(v, 0.0f, 1.0f) * 255.0f));
}

// The separable blend of the compositing model over premultiplied pixels:
// co = cs(1 - ab) + cb(1 - as) + as ab B(Cb, Cs), ao = as + ab - as ab.
template <class Mode>
void separable(Image& canvas, const Image& top, Mode mode)
{
    if (canvas.isNull() || top.isNull() || canvas.size() != top.size()) {
        return;
    }
    forOverlap(canvas, top, {}, [mode](std::uint32_t* base, const std::uint32_t* upper, int count) {
        for (int x = 0; x < count; ++x) {
            const std::uint32_t b = base[x];
            const std::uint32_t s = upper[x];
            const float ab = alpha(b) / 255.0f;
            const float as = alpha(s) / 255.0f;
            if (as == 0.0f) {
                continue;
            }
            const auto channel = [&](std::uint32_t cb8, std::uint32_t cs8) {
                const float cb = cb8 / 255.0f;
                const float cs = cs8 / 255.0f;
                const float straightB = ab > 0 ? cb / ab : 0.0f;
                const float straightS = cs / as;
                return toByte(cs * (1 - ab) + cb * (1 - as) + as * ab * mode(straightB, straightS));
            };
            base[x] = pack(toByte(as + ab - as * ab), channel(red(b), red(s)), channel(green(b), green(s)),
                           channel(blue(b), blue(s)));
        }
    });
}

} // namespace

void sourceOver(Image& canvas, const Image& top, QPoint at, float opacity)
{
    if (canvas.isNull() || top.isNull()) {
        return;
    }
    const std::uint32_t factor = toByte(opacity);
    if (factor == 0) {
        return;
    }
    forOverlap(canvas, top, at, [factor](std::uint32_t* lower, const std::uint32_t* upper, int count) {
        for (int x = 0; x < count; ++x) {
            std::uint32_t s = upper[x];
            if (factor != 255) {
                s = scalePixel(s, factor);
            }
            const std::uint32_t sa = alpha(s);
            if (sa == 255) {
                lower[x] = s;
            } else if (sa != 0) {
                lower[x] = s + scalePixel(lower[x], 255 - sa);
            }
        }
    });
}

void applyMask(Image& image, const Image& mask, QPoint maskAt)
{
    if (image.isNull()) {
        return;
    }
    const QRect covered = image.rect().intersected(QRect(maskAt, mask.size()));
    image.detach();
    ImageThreads::forEachRowBand(image.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint32_t* row = image.row(y);
            if (mask.isNull() || y < covered.top() || y > covered.bottom()) {
                std::fill(row, row + image.width(), 0u);
                continue;
            }
            std::fill(row, row + covered.left(), 0u);
            std::fill(row + covered.right() + 1, row + image.width(), 0u);
            const std::uint32_t* m = mask.row(y - maskAt.y()) + (covered.left() - maskAt.x());
            for (int x = covered.left(); x <= covered.right(); ++x) {
                const std::uint32_t level = luminance(m[x - covered.left()]);
                if (level != 255) {
                    row[x] = level == 0 ? 0u : scalePixel(row[x], level);
                }
            }
        }
    });
}

Image blendWithMask(const Image& input, const Image& background, const Image& mask)
{
    if (input.isNull() || background.size() != input.size() || mask.size() != input.size()) {
        return input;
    }
    Image result = Image::transparent(input.size());
    if (result.isNull()) {
        return input;
    }
    ImageThreads::forEachRowBand(input.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint32_t* in = input.row(y);
            const std::uint32_t* bg = background.row(y);
            const std::uint32_t* m = mask.row(y);
            std::uint32_t* out = result.row(y);
            for (int x = 0; x < input.width(); ++x) {
                const std::uint32_t level = luminance(m[x]);
                out[x] = level == 255 ? in[x]
                         : level == 0 ? bg[x]
                                      : scalePixel(in[x], level) + scalePixel(bg[x], 255 - level);
            }
        }
    });
    return result;
}

void additive(Image& canvas, const Image& top)
{
    if (canvas.isNull() || top.isNull()) {
        return;
    }
    forOverlap(canvas, top, {}, [](std::uint32_t* lower, const std::uint32_t* upper, int count) {
        for (int x = 0; x < count; ++x) {
            const std::uint32_t b = lower[x];
            const std::uint32_t s = upper[x];
            lower[x] = pack(std::min(alpha(b) + alpha(s), 255u), std::min(red(b) + red(s), 255u),
                            std::min(green(b) + green(s), 255u), std::min(blue(b) + blue(s), 255u));
        }
    });
}

void overlay(Image& canvas, const Image& top)
{
    separable(canvas, top, [](float cb, float cs) {
        return cb <= 0.5f ? 2 * cs * cb : 1 - 2 * (1 - cs) * (1 - cb);
    });
}

void screen(Image& canvas, const Image& top)
{
    separable(canvas, top, [](float cb, float cs) { return cb + cs - cb * cs; });
}

Image dissolve(const Image& from, const Image& to, float amount)
{
    if (from.isNull() || to.size() != from.size()) {
        return from;
    }
    Image result = from;
    const std::uint32_t weight = toByte(amount);
    forOverlap(result, to, {}, [weight](std::uint32_t* lower, const std::uint32_t* upper, int count) {
        for (int x = 0; x < count; ++x) {
            lower[x] = scalePixel(lower[x], 255 - weight) + scalePixel(upper[x], weight);
        }
    });
    return result;
}

} // namespace Blend
