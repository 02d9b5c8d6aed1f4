/*
 * Composites 32-bit premultiplied images: source-over, masking, separable modes, sums and
 * dissolves. The public functions check for null images or sizes that do not fit, then hand bands
 * of rows to ImageThreads, where each band writes only its own rows. In-place operations need
 * unshared pixels before a row is written, which forOverlap or a detach() ahead of the bands
 * provides. The others fill an uninitialized image, so their row work must write all of its
 * pixels, and they give back an input when they cannot run. Much of the pixel work goes through
 * kernels(), the table of row loops for the processor at hand.
 */
#include "Platform/Image/Blend.h"

#include "Math/Numeric.h"
#include "Platform/Image/BlendLoops.h"
#include "Platform/Image/BlendPaths.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/PixelMath.h"
#include "Support/ProcessorFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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
    if (!lower.isUnshared() && overlap == lower.rect()) {
        // A shared picture covered whole (a kept background under a frame-sized layer): each
        // band copies its rows as it works on them, rather than one thread copying the whole
        // picture first and the bands reading it back.
        Image own = Image::uninitialized(lower.size());
        // When no bitmap can be made, control falls through to the detaching path below.
        if (!own.isNull()) {
            const Image& shared = lower;
            const auto rowBytes = 4 * static_cast<std::size_t>(lower.width());
            ImageThreads::forEachRowBand(overlap.height(), overlap.width(), [&](int begin, int end) {
                for (int y = begin; y < end; ++y) {
                    std::memcpy(own.row(y), shared.row(y), rowBytes);
                    // Here the overlap starts at the lower image's own first pixel, so at.x() and
                    // at.y() are 0 or negative. With at = (-3, -2), row 0 is worked from row 2 of
                    // upper, starting at its pixel 3.
                    rowWork(own.row(y), upper.row(y - at.y()) - at.x(), overlap.width());
                }
            });
            // The bands read the old pixels through `shared`, so lower is replaced only once they
            // are done.
            lower = std::move(own);
            return;
        }
    }
    // Must come before the bands: they write rows of lower at the same time and need its final,
    // unshared pixels.
    lower.detach();
    ImageThreads::forEachRowBand(overlap.height(), overlap.width(), [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const int y = overlap.y() + i;
            // The upper offset is 0 when the layer starts inside the lower image and skips its
            // cut-off columns otherwise: at.x() = 10 gives 10 - 10 = 0, at.x() = -3 gives 0 - (-3)
            // = 3.
            rowWork(lower.row(y) + overlap.x(), upper.row(y - at.y()) + (overlap.x() - at.x()), overlap.width());
        }
    });
}

// Componentwise a + b limited to 255, two channels per operation.
std::uint32_t saturatedSum(std::uint32_t a, std::uint32_t b)
{
    // Taking every second byte leaves each channel a 16-bit lane, so a sum of up to 510 cannot
    // carry into its neighbour.
    std::uint32_t rb = (a & 0x00ff00ffu) + (b & 0x00ff00ffu);
    std::uint32_t ag = ((a >> 8) & 0x00ff00ffu) + ((b >> 8) & 0x00ff00ffu);
    // Bit 8 of a lane tells that its sum passed 255. Then 0x100 - 1 = 0xff is or-ed in and fills
    // the byte; otherwise 0x100 is, which the final mask drops. 200 + 100 = 300 = 0x12c has the
    // bit set and ends as 255, while 100 + 100 stays 200.
    rb |= 0x01000100u - ((rb >> 8) & 0x00010001u);
    ag |= 0x01000100u - ((ag >> 8) & 0x00010001u);
    return (rb & 0x00ff00ffu) | ((ag & 0x00ff00ffu) << 8);
}

// The separable blend of the compositing model over premultiplied pixels.
// Opaque pairs, the usual case, take a 256 x 256 table of B.
template <class Mode>
void separable(Image& canvas, const Image& top, Mode mode)
{
    // Each mode is a lambda of its own type, so each instantiation has its own table. It is built
    // once, on the first call and before any band reads it. The canvas value selects the row of
    // 256 entries and the top value the column.
    static const std::vector<std::uint8_t> opaqueTable = [mode] {
        std::vector<std::uint8_t> table(256 * 256);
        for (int b = 0; b < 256; ++b) {
            for (int s = 0; s < 256; ++s) {
                table[static_cast<std::size_t>(b * 256 + s)] =
                    static_cast<std::uint8_t>(toByte(mode(b / 255.0f, s / 255.0f)));
            }
        }
        return table;
    }();
    if (canvas.isNull() || top.isNull() || canvas.size() != top.size()) {
        return;
    }
    forOverlap(canvas, top, {}, [mode](std::uint32_t* base, const std::uint32_t* upper, int count) {
        for (int x = 0; x < count; ++x) {
            const std::uint32_t b = base[x];
            const std::uint32_t s = upper[x];
            // The and-ed alphas are 255 only if both are. Other pairs need the alpha terms of
            // separableBlend, which the table leaves out.
            if ((b & s) >> 24 == 255) {
                const auto blend = [](std::uint32_t cb, std::uint32_t cs) { return opaqueTable[cb * 256 + cs]; };
                base[x] = pack(255, blend(red(b), red(s)), blend(green(b), green(s)), blend(blue(b), blue(s)));
                continue;
            }
            base[x] = separableBlend(b, s, mode);
        }
    });
}

using ProcessorFeatures::hasAvx2;
using ProcessorFeatures::hasAvx512;

// The row loops on the widest path at hand, chosen on every call.
const BlendKernels& kernels()
{
    static constexpr BlendKernels plain = BlendLoops::kernels();
    return hasAvx512() ? BlendAvx512::kernels : hasAvx2() ? BlendAvx2::kernels : plain;
}

// 0 or 255 when the count levels are all that level, else -1. A whole block is read as
// words, which costs less than a call a block.
constexpr int kLevelBlock = 32;

// `all` keeps the bits set in every level and `any` those set in at least one. Levels 0 and 255
// together give all = 0 and any = 255, hence -1; a flat 128 also gives -1, as only the two end
// levels can be copied.
int uniformLevel(const std::uint8_t* m, int count)
{
    std::uint64_t all = ~std::uint64_t{0};
    std::uint64_t any = 0;
    if (count == kLevelBlock) {
        std::uint64_t words[kLevelBlock / 8];
        // memcpy because m may start at any address, not just one aligned for 64-bit words.
        std::memcpy(words, m, sizeof words);
        for (const std::uint64_t word : words) {
            all &= word;
            any |= word;
        }
    } else {
        for (int x = 0; x < count; ++x) {
            // The upper 56 bits are held at one so that single bytes can still leave `all` as all
            // ones, which the test below expects.
            all &= 0xffffffffffffff00u | m[x];
            any |= m[x];
        }
    }
    return any == 0 ? 0 : all == ~std::uint64_t{0} ? 0xff : -1;
}

// greyMaskedRow where a soft-edged shape's mask is mostly 0 or 255 in long runs: those
// stretches are copies, found a block at a time.
void greyMaskedRuns(const std::uint32_t* in, const std::uint32_t* bg, const std::uint8_t* m, std::uint32_t* out,
                    int count)
{
    const auto levelAt = [&](int x) { return uniformLevel(m + x, std::min(kLevelBlock, count - x)); };
    int x = 0;
    while (x < count) {
        const int level = levelAt(x);
        int end = std::min(x + kLevelBlock, count);
        // Neighbouring blocks of the same kind join into one run, mixed ones (-1) included, so the
        // kernel gets long stretches. With 70 levels, two blocks of 255 and a mixed rest, pixels 0
        // to 63 are copied and the kernel mixes 64 to 69.
        while (end < count && levelAt(end) == level) {
            end = std::min(end + kLevelBlock, count);
        }
        if (level == 0xff) {
            std::copy(in + x, in + end, out + x);
        } else if (level == 0) {
            std::copy(bg + x, bg + end, out + x);
        } else {
            kernels().greyMaskedRow(in + x, bg + x, m + x, out + x, end - x);
        }
        x = end;
    }
}

} // namespace

void sourceOver(Image& canvas, const Image& top, QPoint at, float opacity, QRect hole)
{
    if (canvas.isNull() || top.isNull()) {
        return;
    }
    // An opacity that rounds to 0 would change nothing, so the canvas is left without being
    // detached.
    if (toByte(opacity) == 0) {
        return;
    }
    const auto blendRun = [opacity](std::uint32_t* lower, const std::uint32_t* upper, int count) {
        sourceOverRow(lower, upper, count, opacity);
    };
    const QRect overlap = canvas.rect().intersected(QRect(at, top.size()));
    // Clipped to the overlap, the hole cannot give the runs below a negative length. A hole wholly
    // outside it counts as none.
    const QRect skipped = hole.intersected(overlap);
    if (skipped.isEmpty()) {
        forOverlap(canvas, top, at, blendRun);
        return;
    }
    canvas.detach();
    ImageThreads::forEachRowBand(overlap.height(), overlap.width(), [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const int y = overlap.y() + i;
            std::uint32_t* lower = canvas.row(y);
            // Shifted by at.x(), the upper pointer takes canvas columns, so both rows share one
            // index.
            const std::uint32_t* upper = top.row(y - at.y()) - at.x();
            if (y < skipped.top() || y > skipped.bottom()) {
                blendRun(lower + overlap.x(), upper + overlap.x(), overlap.width());
                continue;
            }
            // QRect's right() is the last column inside. With an overlap of columns 0 to 99 and a
            // hole of 20 to 59, the left run has 20 - 0 = 20 pixels and the right one starts at 60
            // with 99 - 59 = 40. A hole touching an edge gives a run of 0, which does nothing.
            blendRun(lower + overlap.x(), upper + overlap.x(), skipped.left() - overlap.x());
            blendRun(lower + skipped.right() + 1, upper + skipped.right() + 1, overlap.right() - skipped.right());
        }
    });
}

void sourceOverRow(std::uint32_t* lower, const std::uint32_t* upper, int count, float opacity)
{
    const std::uint32_t factor = toByte(opacity);
    if (factor == 255) {
        // Storing opaque upper pixels as they are is right only at full opacity; a scaled pixel is
        // no longer opaque and needs the lower one.
        if (ProcessorFeatures::hasAvx512()) {
            BlendAvx512::overRowOpaqueBlocks(lower, upper, count);
        } else {
            kernels().overRow(lower, upper, count);
        }
    } else if (factor != 0) {
        kernels().overRowScaled(lower, upper, count, factor);
    }
}

void applyMask(Image& image, const Image& mask, QPoint maskAt, QRect within)
{
    if (image.isNull()) {
        return;
    }
    // Emptiness is tested before clipping: an empty `within` means the whole image, but one that
    // lies outside the image must touch nothing.
    const QRect area = within.isEmpty() ? image.rect() : within.intersected(image.rect());
    if (area.isEmpty()) {
        return;
    }
    image.detach();
    ImageThreads::forEachRowBand(area.height(), area.width(), [&](int begin, int end) {
        for (int y = area.top() + begin; y < area.top() + end; ++y) {
            applyMaskToRow(image.row(y), y, area.left(), area.right(), mask, maskAt);
        }
    });
}

void applyMaskToRow(std::uint32_t* row, int y, int left, int right, const Image& mask, QPoint maskAt)
{
    const QRect covered = QRect(left, y, right - left + 1, 1).intersected(QRect(maskAt, mask.size()));
    // A null mask covers nothing, so the whole span is cleared just as for a mask lying elsewhere.
    if (mask.isNull() || covered.isEmpty()) {
        std::fill(row + left, row + right + 1, 0u);
        return;
    }
    // Clears the two ends the mask does not reach. For pixels 0 to 9 under a mask covering 3 to 6,
    // these are 0 to 2 and 7 to 9.
    std::fill(row + left, row + covered.left(), 0u);
    std::fill(row + covered.right() + 1, row + right + 1, 0u);
    const std::uint32_t* m = mask.row(y - maskAt.y()) - maskAt.x();
    for (int x = covered.left(); x <= covered.right(); ++x) {
        // Opaque white keeps the pixel as it is, so neither the luminance nor the scaling is
        // worked out.
        if (m[x] == 0xffffffffu) {
            continue;
        }
        const std::uint32_t level = luminance(m[x]);
        row[x] = level == 0 ? 0u : scalePixel(row[x], level);
    }
}

bool isOpaque(const Image& image)
{
    if (image.isNull()) {
        return false;
    }
    if (image.isKnownOpaque()) {
        return true;
    }
    const int width = image.width();
    std::uint32_t all = 0xffffffffu;
    // And-ing keeps alpha at 255 only while each pixel so far has 255; one pixel of 254 makes it
    // 254 and ends the scan after that row.
    for (int y = 0; y < image.height() && alpha(all) == 255; ++y) {
        all &= kernels().allOfRow(image.row(y), width);
    }
    return alpha(all) == 255;
}

namespace {

// A new image of input's size whose row y mixRow(y, row) writes; input when the sizes
// differ or no bitmap can be made.
template <class MixRow>
Image mixedByRows(const Image& input, const Image& background, QSize maskSize, const MixRow& mixRow)
{
    if (input.isNull() || background.size() != input.size() || maskSize != input.size()) {
        return input;
    }
    // The pixels start undefined, so mixRow has to write the full width of its row.
    Image result = Image::uninitialized(input.size());
    if (result.isNull()) {
        return input;
    }
    ImageThreads::forEachRowBand(input.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            mixRow(y, result.row(y));
        }
    });
    return result;
}

} // namespace

Image blendWithMask(const Image& input, const Image& background, const Image& mask)
{
    return mixedByRows(input, background, mask.size(), [&](int y, std::uint32_t* out) {
        kernels().maskedRow(input.row(y), background.row(y), mask.row(y), out, input.width());
    });
}

Image blendWithGreyMask(const Image& input, const Image& background, const QImage& mask)
{
    // The levels are read as one byte a pixel, which holds for this format only.
    if (mask.format() != QImage::Format_Grayscale8) {
        return input;
    }
    return mixedByRows(input, background, mask.size(), [&](int y, std::uint32_t* out) {
        greyMaskedRuns(input.row(y), background.row(y), mask.constScanLine(y), out, input.width());
    });
}

void blendWithGreyMaskRow(const std::uint32_t* input, const std::uint32_t* background, const std::uint8_t* levels,
                          std::uint32_t* out, int count)
{
    greyMaskedRuns(input, background, levels, out, count);
}

void additive(Image& canvas, const Image& top)
{
    if (canvas.isNull() || top.isNull()) {
        return;
    }
    // Sizes are not compared here, unlike in separable(): a top of another size is laid at the
    // canvas's top-left pixel and clipped by forOverlap.
    forOverlap(canvas, top, {}, [](std::uint32_t* lower, const std::uint32_t* upper, int count) {
        for (int x = 0; x < count; ++x) {
            lower[x] = saturatedSum(lower[x], upper[x]);
        }
    });
}

Image mergeChannels(const Image& red, const Image& green, const Image& blue)
{
    if (red.isNull() || green.size() != red.size() || blue.size() != red.size()) {
        return green;
    }
    Image result = Image::uninitialized(red.size());
    if (result.isNull()) {
        return green;
    }
    const int width = red.width();
    ImageThreads::forEachRowBand(red.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint32_t* r = red.row(y);
            const std::uint32_t* g = green.row(y);
            const std::uint32_t* b = blue.row(y);
            std::uint32_t* out = result.row(y);
            for (int x = 0; x < width; ++x) {
                // Limited before the shift, since a sum such as 255 + 255 + 255 = 765 would lose
                // its high bits and come out as 253.
                const std::uint32_t a = std::min(alpha(r[x]) + alpha(g[x]) + alpha(b[x]), 255u);
                out[x] = (a << 24) | (r[x] & 0x00ff0000u) | (g[x] & 0x0000ff00u) | (b[x] & 0x000000ffu);
            }
        }
    });
    return result;
}

void overlay(Image& canvas, const Image& top)
{
    separable(canvas, top, [](float cb, float cs) {
        // cb is the canvas, cs the top. The halves meet at cb = 0.5, where both give cs, so there
        // is no step between them.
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
    // If result still shares its pixels with `from`, forOverlap gives it its own, so `from` is not
    // changed.
    forOverlap(result, to, {}, [weight](std::uint32_t* lower, const std::uint32_t* upper, int count) {
        kernels().dissolveRow(lower, upper, count, weight);
    });
    return result;
}

Image dissolvedUnder(const Image& lower, std::uint32_t toward, float amount, QRect topArea,
                     const std::function<void(int y, std::uint32_t* row)>& topRow)
{
    if (lower.isNull()) {
        return lower;
    }
    Image result = Image::uninitialized(lower.size());
    if (result.isNull()) {
        return lower;
    }
    const std::uint32_t weight = toByte(amount);
    const std::uint32_t keep = 255 - weight;
    // The colour's share is the same for each pixel, so it is scaled once here and the loops only
    // add it.
    const std::uint32_t towardPart = scalePixel(toward, weight);
    const QRect area = topArea.intersected(lower.rect());
    const int width = lower.width();
    const auto dissolved = [&](const std::uint32_t* from, std::uint32_t* out, int count) {
        if (weight == 0) {
            std::copy_n(from, count, out);
        } else {
            kernels().dissolvedRow(from, keep, towardPart, out, count);
        }
    };
    ImageThreads::forEachRowBand(lower.height(), [&](int begin, int end) {
        // One buffer for each band, so that bands running together do not write into each other's
        // top row.
        std::vector<std::uint32_t> top(static_cast<std::size_t>(std::max(area.width(), 0)));
        for (int y = begin; y < end; ++y) {
            const std::uint32_t* from = lower.row(y);
            std::uint32_t* out = result.row(y);
            // Without any overlap, QRect::intersected gives QRect(), whose bottom() is -1, so each
            // row takes this branch.
            if (y < area.top() || y > area.bottom()) {
                dissolved(from, out, width);
                continue;
            }
            // topRow may leave pixels unwritten; without the reset those would show the row
            // before. It is called from the bands, so it must bear being run for several rows at
            // once.
            std::fill(top.begin(), top.end(), 0u);
            topRow(y, top.data());
            dissolved(from, out, area.left());
            kernels().overDissolvedRow(from + area.left(), keep, towardPart, top.data(), out + area.left(),
                                       area.width());
            // The row is written in three spans. For a width of 100 and an area of columns 20 to
            // 79 they are 20, 60 and 100 - 79 - 1 = 20 pixels.
            dissolved(from + area.right() + 1, out + area.right() + 1, width - area.right() - 1);
        }
    });
    return result;
}

} // namespace Blend
