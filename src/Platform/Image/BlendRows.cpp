#include "Platform/Image/BlendRows.h"

#include "Platform/Image/BlendRowsLoops.h"
#include "Platform/Image/BlendRowsPaths.h"
#include "Platform/Image/PixelMath.h"
#include "Platform/Image/PixelRows.h"
#include "Support/ProcessorFeatures.h"

#include <algorithm>

using namespace PixelMath;

namespace BlendRows {
namespace {

using Pixel = std::uint32_t;
using ProcessorFeatures::hasAvx2;
using ProcessorFeatures::hasAvx512;

const std::uint8_t* bytesOf(const Pixel* row)
{
    return reinterpret_cast<const std::uint8_t*>(row);
}

std::uint8_t* bytesOf(Pixel* row)
{
    return reinterpret_cast<std::uint8_t*>(row);
}

// The block's pixel, optionally reduced to its highlights first: each premultiplied
// channel c of alpha a becomes (c - 0.7 a) / 0.3, limited to 0...a.
inline Pixel highlights(Pixel p)
{
    const auto channel = [a = alpha(p)](std::uint32_t c) {
        const auto u = static_cast<std::int32_t>(10 * c) - static_cast<std::int32_t>(7 * a);
        const auto v = static_cast<std::uint32_t>(std::max(u, 0) * 683 + 1024) >> 11;  // / 3
        return std::min(v, a);
    };
    return pack(alpha(p), channel(red(p)), channel(green(p)), channel(blue(p)));
}

bool opaquePairs(const Pixel* a, const Pixel* b, int count)
{
    return hasAvx2() ? BlendRowsAvx2::opaquePairs(a, b, count) : BlendRowsLoops::opaquePairs(a, b, count);
}

std::uint32_t overlayRun(const Pixel* in, const Pixel* top, Pixel* out, int count)
{
    return hasAvx2() ? BlendRowsAvx2::overlayRun(in, top, out, count) : BlendRowsLoops::overlayRun(in, top, out, count);
}

std::uint32_t screenRun(const Pixel* in, const Pixel* top, Pixel* out, int count)
{
    return hasAvx2() ? BlendRowsAvx2::screenRun(in, top, out, count) : BlendRowsLoops::screenRun(in, top, out, count);
}

void overlayOpaque(const std::uint8_t* in, const std::uint8_t* top, std::uint8_t* out, int count)
{
    if (hasAvx2()) {
        BlendRowsAvx2::overlayBytes(in, top, out, count);
    } else {
        BlendRowsLoops::overlayBytes(in, top, out, count);
    }
}

void screenOpaque(const std::uint8_t* in, const std::uint8_t* top, std::uint8_t* out, int count)
{
    if (hasAvx2()) {
        BlendRowsAvx2::screenBytes(in, top, out, count);
    } else {
        BlendRowsLoops::screenBytes(in, top, out, count);
    }
}

// The fused blends (callers have checked for AVX2): 64 bytes at a time where AVX-512 is
// at hand, then 32; the bytes done are returned.
int overlayMixed(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper, std::uint32_t w,
                 std::uint8_t* out, int count, std::uint16_t* sums, bool first)
{
    const int done = hasAvx512() ? BlendRowsAvx512::overlayMixed(in, lower, upper, w, out, count, sums, first) : 0;
    return done + BlendRowsAvx2::overlayMixed(in + done, lower + done, upper + done, w, out + done, count - done,
                                              sums != nullptr ? sums + done : nullptr, first);
}

int screenMixed(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper, std::uint32_t w,
                std::uint8_t* out, int count)
{
    const int done = hasAvx512() ? BlendRowsAvx512::screenMixed(in, lower, upper, w, out, count) : 0;
    return done + BlendRowsAvx2::screenMixed(in + done, lower + done, upper + done, w, out + done, count - done);
}

// Blends top over in into out: rows of opaque pairs as bytes, others with run for the
// opaque pairs; the pixels of a pair that is not opaque (still the lower pixel in out)
// take the general formula after.
template <class Bytes, class Run, class Mode>
void blendRow(const Pixel* in, const Pixel* top, Pixel* out, int count, Bytes bytes, Run run, Mode mode)
{
    if (opaquePairs(in, top, count)) {
        bytes(reinterpret_cast<const std::uint8_t*>(in), reinterpret_cast<const std::uint8_t*>(top),
              reinterpret_cast<std::uint8_t*>(out), 4 * count);
        return;
    }
    if (run(in, top, out, count) == 255) {
        return;
    }
    for (int x = 0; x < count; ++x) {
        if ((out[x] & top[x]) >> 24 != 255) {
            out[x] = separableBlend(out[x], top[x], mode);
        }
    }
}

// blendRow with the top row mixed from m: opaque runs in one fused pass, from the first
// pixel that is not (or the last few) on as before.
template <class Fused, class Bytes, class Run, class Mode>
void blendMixedRow(const Pixel* in, const RowMix& m, Pixel* scratchRow, Pixel* out, int count, Fused fused,
                   Bytes bytes, Run run, Mode mode)
{
    int done = 0;
    if (hasAvx2()) {
        done = fused(bytesOf(in), bytesOf(m.lower), bytesOf(m.upper), m.weight, bytesOf(out), 4 * count) / 4;
        if (done == count) {
            return;
        }
    }
    const Pixel* top = m.lower + done;
    if (m.weight != 0) {
        PixelRows::lerpRows(m.lower + done, m.upper + done, m.weight, scratchRow, count - done);
        top = scratchRow;
    }
    blendRow(in + done, top, out + done, count - done, bytes, run, mode);
}

float overlayMode(float cb, float cs)
{
    return cb <= 0.5f ? 2 * cs * cb : 1 - 2 * (1 - cs) * (1 - cb);
}

float screenMode(float cb, float cs)
{
    return cb + cs - cb * cs;
}

} // namespace

void overlayMixedRow(const Pixel* in, const RowMix& top, Pixel* scratchRow, Pixel* out, int count)
{
    const auto fused = [](const std::uint8_t* canvas, const std::uint8_t* lower, const std::uint8_t* upper,
                          std::uint32_t w, std::uint8_t* blended, int bytes) {
        return overlayMixed(canvas, lower, upper, w, blended, bytes, nullptr, false);
    };
    blendMixedRow(in, top, scratchRow, out, count, fused, overlayOpaque, overlayRun, overlayMode);
}

void screenMixedRow(const Pixel* in, const RowMix& top, Pixel* scratchRow, Pixel* out, int count)
{
    blendMixedRow(in, top, scratchRow, out, count, screenMixed, screenOpaque, screenRun, screenMode);
}

int overlayOpaqueMixed(const Pixel* in, const RowMix& top, Pixel* out, int count, std::uint16_t* sums, bool first)
{
    return overlayMixed(bytesOf(in), bytesOf(top.lower), bytesOf(top.upper), top.weight, bytesOf(out), 4 * count,
                        sums, first) /
           4;
}

void addHighlights(const Pixel* row, int width, bool first, std::uint16_t* sums)
{
    if (hasAvx2() && BlendRowsAvx2::isOpaqueRow(row, width)) {
        BlendRowsAvx2::addOpaqueHighlights(reinterpret_cast<const std::uint8_t*>(row), 4 * width, first, sums);
        return;
    }
    for (int x = 0; x < width; ++x) {
        const Pixel p = highlights(row[x]);
        for (int k = 0; k < 4; ++k) {
            const auto v = static_cast<std::uint16_t>((p >> (8 * k)) & 0xffu);
            std::uint16_t& sum = sums[4 * x + k];
            sum = static_cast<std::uint16_t>(first ? v : sum + v);
        }
    }
}

} // namespace BlendRows
