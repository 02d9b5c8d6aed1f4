/*
 * Blends a mix of two rows over an input row, as overlay noise or as a screened layer, and gathers
 * highlights into 16-bit sums. The two blending functions go from wide to narrow: AVX-512 blocks,
 * AVX2 blocks on what is left, then a plain loop for the tail, with `done` carrying the number of
 * finished pixels from one to the next. The sums hold four values a pixel, lowest byte first, and
 * `first` makes a row overwrite them instead of adding.
 */
#include "Platform/Image/BlendRows.h"

#include "Platform/Image/BlendRowsLoops.h"
#include "Platform/Image/BlendRowsPaths.h"
#include "Platform/Image/PixelMath.h"
#include "Support/ProcessorFeatures.h"

#include <algorithm>
#include <cstddef>

using namespace PixelMath;

namespace BlendRows {
namespace {

using Pixel = std::uint32_t;
using ProcessorFeatures::hasAvx2;
using ProcessorFeatures::hasAvx512;
using namespace BlendRowsLoops;

// The pixel's highlights: each premultiplied channel c of alpha a becomes (c - 0.7 a) / 0.3,
// limited to 0...a.
inline Pixel highlights(Pixel p)
{
    const auto channel = [a = alpha(p)](std::uint32_t c) {
        const auto u = static_cast<std::int32_t>(10 * c) - static_cast<std::int32_t>(7 * a);
        // 683 / 2048 stands for 1/3 and 1024 rounds to nearest. For a = 255 and c = 200, u = 2000
        // - 1785 = 215 and v = 147869 >> 11 = 72. Channels below 0.7 a give a negative u, which is
        // raised to 0.
        const auto v = static_cast<std::uint32_t>(std::max(u, 0) * 683 + 1024) >> 11;  // / 3
        return std::min(v, a);
    };
    return pack(alpha(p), channel(red(p)), channel(green(p)), channel(blue(p)));
}

// The highlights of pixels from ... count - 1 of a row.
void addHighlightsFrom(const Pixel* row, int from, int count, bool first, std::uint16_t* sums)
{
    for (int x = from; x < count; ++x) {
        const Pixel p = highlights(row[x]);
        for (int k = 0; k < 4; ++k) {
            const auto v = static_cast<std::uint16_t>((p >> (8 * k)) & 0xffu);
            std::uint16_t& sum = sums[4 * static_cast<std::size_t>(x) + static_cast<std::size_t>(k)];
            // Overwriting on the first row spares the caller clearing the sums. 16 bits hold 257
            // rows of 255 (65535), so no more may be added up.
            sum = static_cast<std::uint16_t>(first ? v : sum + v);
        }
    }
}

float overlayMode(float cb, float cs)
{
    return cb <= 0.5f ? 2 * cs * cb : 1 - 2 * (1 - cs) * (1 - cb);
}

float screenMode(float cb, float cs)
{
    return cb + cs - cb * cs;
}

// The noise or glow s blended over b: opaque pixels by the byte formula its kernels share,
// others by the float mode.
template <typename Mode, typename Byte>
Pixel blendedPixel(Pixel b, Pixel s, Mode mode, Byte byte)
{
    // Only the background's alpha decides; s may be translucent on either path.
    if (alpha(b) != 255) {
        return separableBlend(b, s, mode);
    }
    Pixel result = 0;
    // Alpha, at k = 3, goes through the same formula: in both modes a background of 1 stays 1
    // whatever s is.
    for (int k = 0; k < 4; ++k) {
        result |= byte((b >> (8 * k)) & 0xffu, (s >> (8 * k)) & 0xffu) << (8 * k);
    }
    return result;
}

} // namespace

void grainRow(const Pixel* in, const RowMix& noise, Pixel* out, int count, std::uint16_t* sums, bool first)
{
    int done = 0;
    if (hasAvx2()) {
        done = hasAvx512()
                   ? BlendRowsAvx512::grainBlocks(in, noise.lower, noise.upper, noise.weight, out, count, sums, first)
                   : 0;
        // Each pointer moves on by the pixels already done, sums by four entries for each; a null
        // sums is passed on as null, without an offset.
        done += BlendRowsAvx2::grainBlocks(in + done, noise.lower + done, noise.upper + done, noise.weight,
                                           out + done, count - done,
                                           sums != nullptr ? sums + 4 * static_cast<std::size_t>(done) : nullptr,
                                           first);
    }
    for (int x = done; x < count; ++x) {
        out[x] = blendedPixel(in[x], grainNoise(noise.lower[x], noise.upper[x], noise.weight), overlayMode, grainByte);
    }
    if (sums != nullptr) {
        // Highlights are taken from the blended output. The blocks were given sums for their own
        // pixels, so this starts at `done`; starting at 0 would count those twice.
        addHighlightsFrom(out, done, count, first, sums);
    }
}

void screenMixedRow(const Pixel* in, const RowMix& top, Pixel* out, int count)
{
    int done = 0;
    if (hasAvx2()) {
        done = hasAvx512() ? BlendRowsAvx512::screenBlocks(in, top.lower, top.upper, top.weight, out, count) : 0;
        done += BlendRowsAvx2::screenBlocks(in + done, top.lower + done, top.upper + done, top.weight, out + done,
                                            count - done);
    }
    for (int x = done; x < count; ++x) {
        out[x] = blendedPixel(in[x], lerpPixel(top.lower[x], top.upper[x], top.weight), screenMode, screenByte);
    }
}

void addHighlights(const Pixel* row, int width, bool first, std::uint16_t* sums)
{
    // The vector path takes the row as plain bytes and holds for opaque pixels only, so a single
    // translucent pixel sends the whole row to the loop that reads each alpha.
    if (hasAvx2() && BlendRowsAvx2::isOpaqueRow(row, width)) {
        BlendRowsAvx2::addOpaqueHighlights(reinterpret_cast<const std::uint8_t*>(row), 4 * width, first, sums);
        return;
    }
    addHighlightsFrom(row, 0, width, first, sums);
}

} // namespace BlendRows
