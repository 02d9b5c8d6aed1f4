#include "Compositor/CinematicEffects.h"

#include "Math/Numeric.h"
#include "Platform/Image/Blur.h"
#include "Platform/Image/Generators.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/PixelMath.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <optional>
#include <type_traits>
#include <vector>

using namespace PixelMath;

// Every effect here runs on each previewed frame, so each is one pass over the canvas
// (the film look's glow follows its grain a few dozen rows behind) with the per-pixel work
// in plain loops the compiler turns into vector code; blurs run on reduced copies.
namespace CinematicEffects {
namespace {

using Pixel = std::uint32_t;

const PremultipliedColor kWhite{1, 1, 1, 1};
const PremultipliedColor kBlack{0, 0, 0, 1};
const PremultipliedColor kClear{0, 0, 0, 0};

// Scratch rows of each worker thread, grown once and kept: no allocation per frame.
template <class T, int Slot>
T* scratch(std::size_t count)
{
    thread_local std::vector<T> buffer;
    if (buffer.size() < count) {
        buffer.resize(count);
    }
    return buffer.data();
}

// Rows of a bitmap as raw pointers, taken once so worker threads never touch the QImage.
struct Rows {
    std::uint8_t* bits = nullptr;
    std::ptrdiff_t stride = 0;
    Pixel* operator[](int y) const { return reinterpret_cast<Pixel*>(bits + stride * y); }
};

Rows rowsOf(const Image& image)
{
    return {const_cast<std::uint8_t*>(image.qimage().constBits()), image.qimage().bytesPerLine()};
}

const std::uint8_t* bytesOf(const Pixel* row)
{
    return reinterpret_cast<const std::uint8_t*>(row);
}

std::uint8_t* bytesOf(Pixel* row)
{
    return reinterpret_cast<std::uint8_t*>(row);
}

// The bitmap an effect writes: the canvas itself when no other image shares its pixels,
// otherwise a new one. `in` then reads the canvas, `out` writes the result.
struct Target {
    Image result;
    Rows in;
    Rows out;
};

Target targetFor(Image& canvas)
{
    Target target;
    if (canvas.isUnshared()) {
        target.result = std::move(canvas);
        target.in = rowsOf(target.result);
        target.out = target.in;
        return target;
    }
    target.result = Image::uninitialized(canvas.size());
    if (target.result.isNull()) {
        return target;
    }
    target.in = rowsOf(canvas);
    target.out = rowsOf(target.result);
    return target;
}

// A whole-canvas pass streams rows from memory; a row spans pages, where the hardware
// prefetcher stops, so a pass asks for the row it needs next ahead of time.
void prefetchRow(const Pixel* row, int count)
{
    const auto* bytes = reinterpret_cast<const char*>(row);
    for (std::size_t i = 0; i < static_cast<std::size_t>(count) * sizeof(Pixel); i += 64) {
        __builtin_prefetch(bytes + i, 1);
    }
}

void copyRun(const Pixel* in, Pixel* out, int count)
{
    if (in != out && count > 0) {
        std::memcpy(out, in, static_cast<std::size_t>(count) * sizeof(Pixel));
    }
}

// a + (b - a) * w / 256 per channel, w in 0...256, rounded; two channels per multiply.
inline Pixel lerpPixel(Pixel a, Pixel b, std::uint32_t w)
{
    const std::uint32_t v = 256 - w;
    const std::uint32_t rb = ((a & 0x00ff00ffu) * v + (b & 0x00ff00ffu) * w + 0x00800080u) >> 8;
    const std::uint32_t ag = (((a >> 8) & 0x00ff00ffu) * v + ((b >> 8) & 0x00ff00ffu) * w + 0x00800080u) >> 8;
    return (rb & 0x00ff00ffu) | ((ag & 0x00ff00ffu) << 8);
}

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void lerpRows(const Pixel* __restrict a, const Pixel* __restrict b,
                                                                std::uint32_t w, Pixel* __restrict out, int count)
{
    for (int x = 0; x < count; ++x) {
        out[x] = lerpPixel(a[x], b[x], w);
    }
}

// ---------------------------------------------------------------------------------------
// Radial ramps, evaluated row by row with the arithmetic of Generators::radialGradient,
// so a ramp computed inline equals the generated mask byte for byte.

constexpr int kSteps = 1024;

// The ramp's colours at each step, as Generators' ramp makes them.
std::array<Pixel, kSteps + 1> rampColors(const PremultipliedColor& a, const PremultipliedColor& b)
{
    std::array<Pixel, kSteps + 1> colors{};
    for (int i = 0; i <= kSteps; ++i) {
        const float t = static_cast<float>(i) / kSteps;
        colors[static_cast<std::size_t>(i)] =
            PremultipliedColor{lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)}.toPixel();
    }
    return colors;
}

__attribute__((target_clones("avx2", "default"))) void softSteps(float cx, float dy2, float start, float scale, int x0,
                                                                 int count, std::uint32_t* __restrict steps)
{
    for (int i = 0; i < count; ++i) {
        const float dx = static_cast<float>(x0 + i) + 0.5f - cx;
        const float t = (std::sqrt(dx * dx + dy2) - start) * scale;
        steps[i] = static_cast<std::uint32_t>(
            static_cast<std::int32_t>(std::min(std::max(t, 0.0f), static_cast<float>(kSteps)) + 0.5f));
    }
}

// Spans of one row: [0, ringBegin) and [ringEnd, width) lie beyond the outer radius (last
// step), [innerBegin, innerEnd) within the inner one (step 0); the rest needs each pixel.
struct Spans {
    int ringBegin = 0;
    int innerBegin = 0;
    int innerEnd = 0;
    int ringEnd = 0;
};

class Radial {
public:
    Radial(QPointF centre, double r0, double r1) : centre_(centre), r0_(r0), r1_(r1)
    {
        hard_ = r1 <= r0;
        cx_ = static_cast<float>(centre.x());
        cy_ = static_cast<float>(centre.y());
        start_ = static_cast<float>(r0);
        scale_ = hard_ ? 0.0f : static_cast<float>(kSteps / (r1 - r0));
        finite_ = std::isfinite(centre.x()) && std::isfinite(centre.y()) && std::isfinite(r0) && std::isfinite(r1) &&
                  std::isfinite(scale_);
    }

    Spans spans(int y, int width) const
    {
        if (!finite_) {
            return {0, 0, 0, width};
        }
        const double dy = y + 0.5 - centre_.y();
        const double outer = std::max(r0_, r1_);
        // A margin far above the rounding of single-precision distances.
        const double margin = 2 + 1e-5 * std::abs(outer);
        const auto span = [&](double radius, bool widen) -> std::pair<int, int> {
            if (radius <= 0 || dy * dy >= radius * radius) {
                return {0, 0};
            }
            const double half = std::sqrt(radius * radius - dy * dy);
            const double left = centre_.x() - 0.5 - half;
            const double right = centre_.x() - 0.5 + half;
            const auto limit = [width](double v) { return static_cast<int>(std::clamp(v, -1.0, width + 1.0)); };
            if (widen) {
                return {std::clamp(limit(std::floor(left)), 0, width), std::clamp(limit(std::ceil(right)) + 1, 0, width)};
            }
            return {std::clamp(limit(std::ceil(left)), 0, width), std::clamp(limit(std::floor(right)) + 1, 0, width)};
        };
        Spans s;
        const auto [ringBegin, ringEnd] = span(outer + margin, true);
        if (ringBegin >= ringEnd) {
            return {width, width, width, width};
        }
        s.ringBegin = ringBegin;
        s.ringEnd = ringEnd;
        auto [innerBegin, innerEnd] = span(r0_ - margin, false);
        innerBegin = std::clamp(innerBegin, ringBegin, ringEnd);
        innerEnd = std::clamp(innerEnd, ringBegin, ringEnd);
        if (innerBegin >= innerEnd) {
            innerBegin = innerEnd = ringBegin;
        }
        s.innerBegin = innerBegin;
        s.innerEnd = innerEnd;
        return s;
    }

    // The ramp's step (0 ... kSteps) of pixels x0 ... x0 + count - 1 of row y.
    void steps(int y, int x0, int count, std::uint32_t* out) const
    {
        if (!hard_) {
            const float dy = static_cast<float>(y) + 0.5f - cy_;
            softSteps(cx_, dy * dy, start_, scale_, x0, count, out);
            return;
        }
        const double limit = r0_ * r0_;
        const double dy = y + 0.5 - centre_.y();
        for (int i = 0; i < count; ++i) {
            const double dx = x0 + i + 0.5 - centre_.x();
            out[i] = dx * dx + dy * dy <= limit ? 0u : static_cast<std::uint32_t>(kSteps);
        }
    }

private:
    QPointF centre_;
    double r0_;
    double r1_;
    bool hard_ = false;
    bool finite_ = true;
    float cx_ = 0, cy_ = 0, start_ = 0, scale_ = 0;
};

// The level of a white-to-black ramp at each step, as the ramp's table has it: the grey
// (1024 - step) * 255 / 1024 is exact in single precision, and rounding it half up is
// what the table's rounding does.
__attribute__((target_clones("avx2", "default"))) void descendingLevels(std::uint32_t* steps, int count)
{
    for (int i = 0; i < count; ++i) {
        steps[i] = ((kSteps - steps[i]) * 255 + kSteps / 2) >> 10;
    }
}

bool isDescendingLevels(const std::array<std::uint32_t, kSteps + 1>& table)
{
    for (std::uint32_t i = 0; i <= kSteps; ++i) {
        if (table[i] != (((kSteps - i) * 255 + kSteps / 2) >> 10)) {
            return false;
        }
    }
    return true;
}

// The per-pixel factors of a ring span: table[step].
void ringFactors(const Radial& radial, const std::array<std::uint32_t, kSteps + 1>& table, bool descending, int y,
                 int x0, int count, std::uint32_t* factors)
{
    radial.steps(y, x0, count, factors);
    if (descending) {
        descendingLevels(factors, count);
        return;
    }
    for (int i = 0; i < count; ++i) {
        factors[i] = table[factors[i]];
    }
}

// Runs rowWork(y, spans, factorsAt) over every row in parallel; factorsAt(x0, count)
// gives the ramp's factors of a ring span in a scratch row.
template <class RowWork>
void forEachRadialRow(int width, int height, const Radial& radial, const std::array<std::uint32_t, kSteps + 1>& table,
                      RowWork rowWork)
{
    const bool descending = isDescendingLevels(table);
    ImageThreads::forEachRowBand(height, [&](int begin, int end) {
        std::uint32_t* factors = scratch<std::uint32_t, 0>(static_cast<std::size_t>(width));
        for (int y = begin; y < end; ++y) {
            const Spans spans = radial.spans(y, width);
            rowWork(y, spans, [&](int x0, int count) {
                ringFactors(radial, table, descending, y, x0, count, factors);
                return factors;
            });
        }
    });
}

// Calls run(x0, count, constantFactor-or-nullptr) over the spans of a row: ring spans with
// their factors, outer spans with the last step's factor; inner spans are left to `inner`.
template <class Run, class Inner, class FactorsAt>
void eachSpan(const Spans& s, int width, FactorsAt factorsAt, Run run, Inner inner)
{
    run(0, s.ringBegin, nullptr);
    run(s.ringBegin, s.innerBegin - s.ringBegin, factorsAt);
    inner(s.innerBegin, s.innerEnd - s.innerBegin);
    run(s.innerEnd, s.ringEnd - s.innerEnd, factorsAt);
    run(s.ringEnd, width - s.ringEnd, nullptr);
}

// ---------------------------------------------------------------------------------------
// Spotlight and vignette rows.

// Spotlight: in at the mask's level, the dimmed pixel (black at fill's alpha over in) for
// the rest; level 255 gives in and 0 the dimmed pixel exactly.
__attribute__((target_clones("avx2", "default"))) void spotlightRun(const Pixel* in, Pixel* out,
                                                                    const std::uint32_t* __restrict levels, int count,
                                                                    Pixel fill)
{
    const std::uint32_t keep = 255 - alpha(fill);
#pragma GCC ivdep
    for (int x = 0; x < count; ++x) {
        const Pixel p = in[x];
        const Pixel dimmed = fill + scalePixel(p, keep);
        const std::uint32_t level = levels[x];
        out[x] = scalePixel(p, level) + scalePixel(dimmed, 255 - level);
    }
}

__attribute__((target_clones("avx2", "default"))) void spotlightOuterRun(const Pixel* in, Pixel* out, int count,
                                                                         std::uint32_t level, Pixel fill)
{
    const std::uint32_t keep = 255 - alpha(fill);
#pragma GCC ivdep
    for (int x = 0; x < count; ++x) {
        const Pixel p = in[x];
        const Pixel dimmed = fill + scalePixel(p, keep);
        out[x] = scalePixel(p, level) + scalePixel(dimmed, 255 - level);
    }
}

// Source-over of ramp colours on in.
__attribute__((target_clones("avx2", "default"))) void overRun(const Pixel* in, Pixel* out,
                                                               const std::uint32_t* __restrict colors, int count)
{
#pragma GCC ivdep
    for (int x = 0; x < count; ++x) {
        const Pixel s = colors[x];
        out[x] = s + scalePixel(in[x], 255 - alpha(s));
    }
}

__attribute__((target_clones("avx2", "default"))) void overOuterRun(const Pixel* in, Pixel* out, int count, Pixel s)
{
    const std::uint32_t keep = 255 - alpha(s);
#pragma GCC ivdep
    for (int x = 0; x < count; ++x) {
        out[x] = s + scalePixel(in[x], keep);
    }
}

// ---------------------------------------------------------------------------------------
// Reduced copies: an average of factor x factor blocks (edges repeat the last row and
// column), and the way back, bilinear about pixel centres.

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

__attribute__((target_clones("avx2", "default"))) void accumulateRow(const Pixel* __restrict row, int count, bool first,
                                                                     std::uint32_t* __restrict rb,
                                                                     std::uint32_t* __restrict ag)
{
    const std::uint32_t keep = first ? 0u : 0xffffffffu;
    for (int x = 0; x < count; ++x) {
        const Pixel p = row[x];
        rb[x] = (rb[x] & keep) + (p & 0x00ff00ffu);
        ag[x] = (ag[x] & keep) + ((p >> 8) & 0x00ff00ffu);
    }
}

// Sums of `factor` neighbouring columns (the last column repeated past the end), averaged
// into pixels: lanes of 16 bits hold up to 16 x 16 channel values.
inline Pixel averaged(std::uint32_t sumRB, std::uint32_t sumAG, int shift)
{
    const std::uint32_t half = ((1u << shift) >> 1) * 0x00010001u;
    return (((sumRB + half) >> shift) & 0x00ff00ffu) | ((((sumAG + half) >> shift) & 0x00ff00ffu) << 8);
}

__attribute__((target_clones("avx2", "default"))) void collapseFour(const std::uint32_t* __restrict rb,
                                                                    const std::uint32_t* __restrict ag, int n,
                                                                    Pixel* __restrict out)
{
    for (int i = 0; i < n; ++i) {
        const std::uint32_t sumRB = rb[4 * i] + rb[4 * i + 1] + rb[4 * i + 2] + rb[4 * i + 3];
        const std::uint32_t sumAG = ag[4 * i] + ag[4 * i + 1] + ag[4 * i + 2] + ag[4 * i + 3];
        out[i] = averaged(sumRB, sumAG, 4);
    }
}

void collapse(const std::uint32_t* rb, const std::uint32_t* ag, int width, int factor, int shift, Pixel* out, int n)
{
    int i = 0;
    if (factor == 4) {
        i = width / 4;
        collapseFour(rb, ag, i, out);
    }
    for (; i < n; ++i) {
        std::uint32_t sumRB = 0;
        std::uint32_t sumAG = 0;
        for (int c = 0; c < factor; ++c) {
            const int x = std::min(i * factor + c, width - 1);
            sumRB += rb[x];
            sumAG += ag[x];
        }
        out[i] = averaged(sumRB, sumAG, shift);
    }
}

// Highlights summed channel by channel (sums[4 x + k] is byte k of pixel x, as stored).
// An opaque pixel's highlight of a byte c is ((10 c - 1785)+ * 683 + 1024) >> 11, its
// alpha byte staying 255; that is (u * 10928 + 2^14) >> 15, one rounding multiply of
// 16-bit lanes.
__attribute__((target("avx2"))) __m256i opaqueHighlightLanes(__m256i c)
{
    const __m256i u = _mm256_max_epi16(_mm256_sub_epi16(_mm256_mullo_epi16(c, _mm256_set1_epi16(10)), _mm256_set1_epi16(1785)),
                                       _mm256_setzero_si256());
    return _mm256_mulhrs_epi16(u, _mm256_set1_epi16(10928));
}

std::uint16_t opaqueHighlight(std::uint32_t c)
{
    const int u = std::max(10 * static_cast<int>(c) - 1785, 0);
    return static_cast<std::uint16_t>((u * 683 + 1024) >> 11);
}

__attribute__((target("avx2"))) void addOpaqueHighlightsAvx2(const std::uint8_t* bytes, int count, bool first,
                                                             std::uint16_t* sums)
{
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
        __m256i v = opaqueHighlightLanes(c);
        auto* at = reinterpret_cast<__m256i*>(sums + i);
        if (!first) {
            v = _mm256_add_epi16(v, _mm256_loadu_si256(at));
        }
        _mm256_storeu_si256(at, v);
    }
    for (; i < count; ++i) {
        const std::uint16_t v = opaqueHighlight(bytes[i]);
        sums[i] = static_cast<std::uint16_t>(first ? v : sums[i] + v);
    }
}

bool hasAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

__attribute__((target_clones("avx2", "default"))) bool isOpaqueRow(const Pixel* row, int count)
{
    Pixel all = 0xffffffffu;
    for (int x = 0; x < count; ++x) {
        all &= row[x];
    }
    return all >= 0xff000000u;
}

void addHighlights(const Pixel* row, int width, bool first, std::uint16_t* sums)
{
    if (hasAvx2() && isOpaqueRow(row, width)) {
        addOpaqueHighlightsAvx2(reinterpret_cast<const std::uint8_t*>(row), 4 * width, first, sums);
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

// Channel sums of factor x factor blocks averaged into pixels, the last column repeated
// past the end: lanes of 16 bits hold up to 16 x 16 channel values.
__attribute__((target("avx2"))) void collapseFourBytesAvx2(const std::uint16_t* sums, int n, Pixel* out)
{
    // One block of four pixels is sixteen sums: the halves added, then the quarters.
    const __m128i eight = _mm_set1_epi16(8);
    for (int i = 0; i < n; ++i) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + 16 * i));
        const __m128i pairs = _mm_add_epi16(_mm256_castsi256_si128(block), _mm256_extracti128_si256(block, 1));
        const __m128i total = _mm_add_epi16(pairs, _mm_unpackhi_epi64(pairs, pairs));
        const __m128i averaged = _mm_srli_epi16(_mm_add_epi16(total, eight), 4);
        out[i] = static_cast<Pixel>(_mm_cvtsi128_si32(_mm_packus_epi16(averaged, averaged)));
    }
}

void collapseBytes(const std::uint16_t* sums, int width, int factor, int shift, Pixel* out, int n)
{
    const std::uint32_t half = (1u << shift) >> 1;
    int i = 0;
    if (factor == 4 && hasAvx2()) {
        i = width / 4;
        collapseFourBytesAvx2(sums, i, out);
    }
    for (; i < n; ++i) {
        Pixel p = 0;
        for (int k = 0; k < 4; ++k) {
            std::uint32_t sum = 0;
            for (int c = 0; c < factor; ++c) {
                sum += sums[4 * std::min(i * factor + c, width - 1) + k];
            }
            p |= ((sum + half) >> shift) << (8 * k);
        }
        out[i] = p;
    }
}

int shiftOf(int factor)
{
    int shift = 0;
    while ((1 << shift) < factor) {
        ++shift;
    }
    return shift;
}

// The image reduced by factor (a power of two, at most 16). rowAt(y) gives row y of the
// full image; it is asked for each row once, in order within each band of reduced rows,
// so it may make the row on demand.
template <class RowAt>
Image reduced(RowAt rowAt, QSize size, int factor)
{
    const int width = size.width();
    const int height = size.height();
    const QSize small((width + factor - 1) / factor, (height + factor - 1) / factor);
    Image result = Image::uninitialized(small);
    if (result.isNull()) {
        return result;
    }
    const Rows out = rowsOf(result);
    const int shift = 2 * shiftOf(factor);
    ImageThreads::forEachRowBand(small.height(), [&](int begin, int end) {
        std::uint32_t* rb = scratch<std::uint32_t, 1>(static_cast<std::size_t>(width));
        std::uint32_t* ag = scratch<std::uint32_t, 2>(static_cast<std::size_t>(width));
        for (int j = begin; j < end; ++j) {
            const Pixel* last = nullptr;
            for (int r = 0; r < factor; ++r) {
                // Past the bottom, the last row again.
                if (j * factor + r < height) {
                    last = rowAt(j * factor + r);
                }
                accumulateRow(last, width, r == 0, rb, ag);
            }
            collapse(rb, ag, width, factor, shift, out[j], small.width());
        }
    });
    return result;
}

// Row j of the highlights reduced by factor (shift = 2 log2 factor) into out: addRow(y, sums,
// first) makes canvas row y and adds its highlights to sums (or sets them, when first).
template <class AddRow>
void reducedHighlightsRow(AddRow& addRow, int j, QSize size, int factor, int shift, std::uint16_t* sums, Pixel* out,
                          int smallWidth)
{
    const Pixel* last = nullptr;
    for (int r = 0; r < factor; ++r) {
        if (j * factor + r < size.height()) {
            last = addRow(j * factor + r, sums, r == 0);
        } else {
            addHighlights(last, size.width(), r == 0, sums);  // past the bottom, the last row again
        }
    }
    collapseBytes(sums, size.width(), factor, shift, out, smallWidth);
}

// The highlights of the image reduced by factor: addRow(y, sums, first) makes row y, adds
// its highlights to sums (or sets them, when first) and returns it; it is asked for each
// row once, in order within each band of reduced rows.
template <class AddRow>
Image reducedHighlights(AddRow addRow, QSize size, int factor)
{
    const int width = size.width();
    const int height = size.height();
    const QSize small((width + factor - 1) / factor, (height + factor - 1) / factor);
    Image result = Image::uninitialized(small);
    if (result.isNull()) {
        return result;
    }
    const Rows out = rowsOf(result);
    const int shift = 2 * shiftOf(factor);
    ImageThreads::forEachRowBand(small.height(), [&](int begin, int end) {
        std::uint16_t* sums = scratch<std::uint16_t, 15>(4 * static_cast<std::size_t>(width));
        for (int j = begin; j < end; ++j) {
            reducedHighlightsRow(addRow, j, size, factor, shift, sums, out[j], small.width());
        }
    });
    return result;
}

// Where row/column i of the full size falls between two of the reduced size n (of
// `scale` full pixels each): the lower index, the upper one and the weight of the upper
// one in 256ths.
struct Tap {
    int lower;
    int upper;
    std::uint32_t weight;
};

Tap tapOf(int i, double scale, int n)
{
    const double s = (i + 0.5) / scale - 0.5;
    if (s <= 0) {
        return {0, 0, 0};
    }
    const int lower = std::min(static_cast<int>(s), n - 1);
    const int upper = std::min(lower + 1, n - 1);
    const auto weight = static_cast<std::uint32_t>(std::lround((s - lower) * 256));
    return {lower, upper, std::min(weight, 256u)};
}

// Column 2i + p of a row enlarged twice sits at i - 1/4 (p = 0) or i + 1/4 (p = 1) of the
// padded row (padded[i + 1] is column i).
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void widenTwice(const Pixel* __restrict padded, int n,
                                                                  Pixel* __restrict out)
{
    for (int i = 0; i < n; ++i) {
        out[2 * i] = lerpPixel(padded[i], padded[i + 1], 192);
        out[2 * i + 1] = lerpPixel(padded[i + 1], padded[i + 2], 64);
    }
}

// Column 4i + p sits at i - 3/8, i - 1/8, i + 1/8, i + 3/8.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void widenFourTimes(const Pixel* __restrict padded, int n,
                                                                      Pixel* __restrict out)
{
    for (int i = 0; i < n; ++i) {
        out[4 * i] = lerpPixel(padded[i], padded[i + 1], 160);
        out[4 * i + 1] = lerpPixel(padded[i], padded[i + 1], 224);
        out[4 * i + 2] = lerpPixel(padded[i + 1], padded[i + 2], 32);
        out[4 * i + 3] = lerpPixel(padded[i + 1], padded[i + 2], 96);
    }
}

// Rows made when first asked for, a block at a time, and kept by each thread until the
// next call: two blocks, so that a row and the one below it are at hand together.
constexpr int kBlockRows = 8;

std::uint64_t newCallToken()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

template <int Slot, int BlockRows = kBlockRows>
struct RowBlocks {
    // Row j of rowCount rows of width pixels; make(first, count, out) writes rows
    // first ... first + count - 1 at out, width apart. The block holding row keep stays.
    template <class Make>
    static const Pixel* row(std::uint64_t token, int width, int rowCount, int j, int keep, Make make)
    {
        struct State {
            std::uint64_t token = 0;
            std::array<int, 2> first{0, 0};
            std::array<int, 2> count{0, 0};
            int next = 0;
        };
        thread_local State s;
        const auto w = static_cast<std::size_t>(width);
        Pixel* blocks = scratch<Pixel, Slot>(2 * BlockRows * w);
        if (s.token != token) {
            s = State{};
            s.token = token;
        }
        const auto holds = [&](int b, int r) { return r >= s.first[b] && r < s.first[b] + s.count[b]; };
        const auto at = [&](int b, int r) {
            return blocks + (static_cast<std::size_t>(b * BlockRows) + static_cast<std::size_t>(r - s.first[b])) * w;
        };
        for (int b = 0; b < 2; ++b) {
            if (holds(b, j)) {
                return at(b, j);
            }
        }
        int b = s.next;
        if (holds(b, keep)) {
            b ^= 1;
        }
        s.first[b] = j;
        s.count[b] = std::min(BlockRows, rowCount - j);
        make(j, s.count[b], blocks + static_cast<std::size_t>(b * BlockRows) * w);
        s.next = b ^ 1;
        return at(b, j);
    }
};

// A row of n pixels enlarged across to width (bilinear about pixel centres, edges
// repeated). padded has room for n + 2 pixels; taps are those of the general case.
void widenRow(const Pixel* in, int n, int width, const Tap* taps, Pixel* padded, Pixel* out)
{
    if (width == n) {
        std::memcpy(out, in, static_cast<std::size_t>(n) * sizeof(Pixel));
        return;
    }
    if (width == 2 * n || width == 4 * n) {
        // Every column of a phase mixes the same pair of neighbours with the same weight.
        if (in != padded + 1) {
            std::memcpy(padded + 1, in, static_cast<std::size_t>(n) * sizeof(Pixel));
        }
        padded[0] = padded[1];
        padded[n + 1] = padded[n];
        if (width == 2 * n) {
            widenTwice(padded, n, out);
        } else {
            widenFourTimes(padded, n, out);
        }
        return;
    }
    for (int x = 0; x < width; ++x) {
        const Tap& t = taps[x];
        out[x] = lerpPixel(in[t.lower], in[t.upper], t.weight);
    }
}

// A row mixed from two: lower + (upper - lower) * weight / 256 (upper is lower at weight 0).
struct RowMix {
    const Pixel* lower;
    const Pixel* upper;
    std::uint32_t weight;
};

// A reduced picture enlarged to the full size: across to the full width, then each full
// row mixed from the two widened rows about it. Rows are widened BlockRows at a time.
template <int BlockRows = kBlockRows, int Slot = 13>
class Enlarged {
public:
    Enlarged(const Image& small, QSize size)
        : in_(rowsOf(small)), n_(small.width()), smallHeight_(small.height()), size_(size), token_(newCallToken())
    {
        const int width = size.width();
        if (width != n_ && width != 2 * n_ && width != 4 * n_) {
            Tap* taps = scratch<Tap, 11>(static_cast<std::size_t>(width));
            const double scale = static_cast<double>(width) / n_;
            for (int x = 0; x < width; ++x) {
                taps[x] = tapOf(x, scale, n_);
            }
            taps_ = taps;
        }
    }

    // Pixels x0 ... x0 + count - 1 of full row y into out.
    void row(int y, int x0, int count, Pixel* out) const
    {
        const RowMix m = mix(y);
        if (m.weight == 0) {
            std::memcpy(out, m.lower + x0, static_cast<std::size_t>(count) * sizeof(Pixel));
            return;
        }
        lerpRows(m.lower + x0, m.upper + x0, m.weight, out, count);
    }

    // The two widened rows full row y is mixed from.
    RowMix mix(int y) const
    {
        const Tap t = tapOf(y, static_cast<double>(size_.height()) / smallHeight_, smallHeight_);
        const Pixel* lower = wideRow(t.lower, -1);
        if (t.weight == 0 || t.lower == t.upper) {
            return {lower, lower, 0};
        }
        return {lower, wideRow(t.upper, t.lower), t.weight};
    }

private:
    const Pixel* wideRow(int j, int keep) const
    {
        const int width = size_.width();
        if (width == n_) {
            return in_[j];
        }
        return RowBlocks<Slot, BlockRows>::row(token_, width, smallHeight_, j, keep, [&](int first, int count, Pixel* out) {
            Pixel* padded = scratch<Pixel, 10>(static_cast<std::size_t>(n_) + 2);
            for (int i = 0; i < count; ++i) {
                widenRow(in_[first + i], n_, width, taps_, padded, out + static_cast<std::size_t>(i) * width);
            }
        });
    }

    Rows in_;
    int n_;
    int smallHeight_;
    QSize size_;
    std::uint64_t token_;
    const Tap* taps_ = nullptr;
};

// A blur of sigma over the image at a reduced size: halved while the remaining deviation
// is above three pixels, which keeps the result the same to the eye.
struct ReducedBlur {
    Image small;  // the blurred picture at the reduced size
    int factor = 1;
};

int reductionFor(QSize size, double sigma)
{
    int factor = 1;
    while (sigma / factor > 3 && factor < 16 && size.width() / (2 * factor) >= 8 && size.height() / (2 * factor) >= 8) {
        factor *= 2;
    }
    return factor;
}

// ---------------------------------------------------------------------------------------
// Separable blends of opaque pairs in integers (the same bytes as the blend layer's
// tables), with the general formula for pixels that are not opaque.

inline std::uint32_t overlayChannel(std::uint32_t b, std::uint32_t s)
{
    return b <= 127 ? mul255(2 * b, s) : 255 - mul255(2 * (255 - b), 255 - s);
}

inline std::uint32_t screenChannel(std::uint32_t b, std::uint32_t s)
{
    return b + s - mul255(b, s);
}

// Opaque pairs blended channel by channel; the others keep the lower pixel. Returns the
// AND of every pair's alphas, 255 when all were opaque.
template <class Channel>
inline std::uint32_t opaqueBlendRun(const Pixel* in, const Pixel* __restrict top, Pixel* out, int count,
                                    Channel channel)
{
    std::uint32_t all = 0xffffffffu;
#pragma GCC ivdep
    for (int x = 0; x < count; ++x) {
        const Pixel b = in[x];
        const Pixel s = top[x];
        const Pixel blended = pack(255, channel(red(b), red(s)), channel(green(b), green(s)), channel(blue(b), blue(s)));
        const std::uint32_t pair = b & s;
        all &= pair;
        out[x] = pair >= 0xff000000u ? blended : b;
    }
    return alpha(all);
}

__attribute__((target_clones("avx2", "default"))) std::uint32_t overlayRun(const Pixel* in, const Pixel* top, Pixel* out,
                                                                           int count)
{
    return opaqueBlendRun(in, top, out, count, overlayChannel);
}

__attribute__((target_clones("avx2", "default"))) std::uint32_t screenRun(const Pixel* in, const Pixel* top, Pixel* out,
                                                                          int count)
{
    return opaqueBlendRun(in, top, out, count, screenChannel);
}

std::uint32_t toByte(float v)
{
    return static_cast<std::uint32_t>(std::lround(clamp(v, 0.0f, 1.0f) * 255.0f));
}

// co = cs(1 - ab) + cb(1 - as) + as ab B(Cb, Cs), ao = as + ab - as ab, on straight colours.
template <class Mode>
Pixel generalBlend(Pixel b, Pixel s, Mode mode)
{
    const float ab = alpha(b) / 255.0f;
    const float as = alpha(s) / 255.0f;
    if (as == 0.0f) {
        return b;
    }
    const auto channel = [&](std::uint32_t cb8, std::uint32_t cs8) {
        const float cb = cb8 / 255.0f;
        const float cs = cs8 / 255.0f;
        const float straightB = ab > 0 ? cb / ab : 0.0f;
        const float straightS = cs / as;
        return toByte(cs * (1 - ab) + cb * (1 - as) + as * ab * mode(straightB, straightS));
    };
    return pack(toByte(as + ab - as * ab), channel(red(b), red(s)), channel(green(b), green(s)),
                channel(blue(b), blue(s)));
}

// The same blends on rows whose pixels are all opaque, taken as bytes: 16-bit lanes hold
// every intermediate, and the alpha bytes of two opaque pixels come out 255 from either
// formula, so a row is one plain loop over its bytes.
__attribute__((target_clones("avx2", "default"))) void overlayBytes(const std::uint8_t* in,
                                                                    const std::uint8_t* __restrict top,
                                                                    std::uint8_t* out, int count)
{
#pragma GCC ivdep
    for (int i = 0; i < count; ++i) {
        const std::uint16_t b = in[i];
        const std::uint16_t s = top[i];
        const bool low = b <= 127;
        const auto f = static_cast<std::uint16_t>(low ? 2 * b : 2 * (255 - b));
        const auto g = static_cast<std::uint16_t>(low ? s : 255 - s);
        const auto t = static_cast<std::uint16_t>(f * g + 128);
        const auto m = static_cast<std::uint16_t>((t + (t >> 8)) >> 8);
        out[i] = static_cast<std::uint8_t>(low ? m : 255 - m);
    }
}

__attribute__((target_clones("avx2", "default"))) void screenBytes(const std::uint8_t* in,
                                                                   const std::uint8_t* __restrict top,
                                                                   std::uint8_t* out, int count)
{
#pragma GCC ivdep
    for (int i = 0; i < count; ++i) {
        const std::uint16_t b = in[i];
        const std::uint16_t s = top[i];
        const auto t = static_cast<std::uint16_t>(b * s + 128);
        const auto m = static_cast<std::uint16_t>((t + (t >> 8)) >> 8);
        out[i] = static_cast<std::uint8_t>(b + s - m);
    }
}

__attribute__((target("avx2"))) __m256i mul255Lanes(__m256i a, __m256i b)
{
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// (lower (256 - w) + upper w + 128) >> 8 per lane, as lerpRows mixes rows.
__attribute__((target("avx2"))) __m256i mixedTop(__m256i lower, __m256i upper, __m256i keep, __m256i weight)
{
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(lower, keep), _mm256_mullo_epi16(upper, weight));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_set1_epi16(128)), 8);
}

// Overlay of 16-bit lanes: f is the (flipped) lower byte, g the (flipped) upper one.
__attribute__((target("avx2"))) __m256i overlayLanes(__m256i f, __m256i g)
{
    return mul255Lanes(_mm256_slli_epi16(f, 1), g);
}

__attribute__((target("avx2"))) __m256i screenLanes(__m256i b, __m256i s)
{
    return _mm256_sub_epi16(_mm256_add_epi16(b, s), mul255Lanes(b, s));
}

// The same with AVX2 intrinsics: overlay is mul255(2 b, s) for b <= 127 and its mirror
// 255 - mul255(2 (255 - b), 255 - s) above, so a mask of the high bytes flips b, s and
// the result; products and rounding fit unsigned 16-bit lanes.
__attribute__((target("avx2"))) void overlayBytesAvx2(const std::uint8_t* in, const std::uint8_t* top,
                                                      std::uint8_t* out, int count)
{
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
        const __m256i high = _mm256_cmpgt_epi8(zero, b);
        const __m256i f = _mm256_xor_si256(b, high);
        const __m256i g = _mm256_xor_si256(s, high);
        const __m256i low = overlayLanes(_mm256_unpacklo_epi8(f, zero), _mm256_unpacklo_epi8(g, zero));
        const __m256i upper = overlayLanes(_mm256_unpackhi_epi8(f, zero), _mm256_unpackhi_epi8(g, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_xor_si256(_mm256_packus_epi16(low, upper), high));
    }
    overlayBytes(in + i, top + i, out + i, count - i);
}

// b + s - mul255(b, s).
__attribute__((target("avx2"))) void screenBytesAvx2(const std::uint8_t* in, const std::uint8_t* top,
                                                     std::uint8_t* out, int count)
{
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
        const __m256i low = screenLanes(_mm256_unpacklo_epi8(b, zero), _mm256_unpacklo_epi8(s, zero));
        const __m256i upper = screenLanes(_mm256_unpackhi_epi8(b, zero), _mm256_unpackhi_epi8(s, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, upper));
    }
    screenBytes(in + i, top + i, out + i, count - i);
}

void overlayOpaque(const std::uint8_t* in, const std::uint8_t* top, std::uint8_t* out, int count)
{
    if (hasAvx2()) {
        overlayBytesAvx2(in, top, out, count);
    } else {
        overlayBytes(in, top, out, count);
    }
}

void screenOpaque(const std::uint8_t* in, const std::uint8_t* top, std::uint8_t* out, int count)
{
    if (hasAvx2()) {
        screenBytesAvx2(in, top, out, count);
    } else {
        screenBytes(in, top, out, count);
    }
}

// The blends with the top row mixed from two rows on the way, as lerpRows mixes them: no
// top row is written and read back. They take 32 bytes at a time while the three rows'
// pixels are opaque and return how many bytes they did: the first block with a pixel that
// is not (and a tail of under 32 bytes) is left to the general path, before anything of it
// is written.
__attribute__((target("avx2"))) bool opaqueBlock(__m256i a, __m256i b, __m256i c)
{
    const __m256i alphas = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    return _mm256_testc_si256(_mm256_and_si256(_mm256_and_si256(a, b), c), alphas) != 0;
}

__attribute__((target("avx2"))) int overlayMixedAvx2(const std::uint8_t* in, const std::uint8_t* lower,
                                                     const std::uint8_t* upper, std::uint32_t w, std::uint8_t* out,
                                                     int count, std::uint16_t* sums, bool first)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weight = _mm256_set1_epi16(static_cast<short>(w));
    const __m256i keep = _mm256_set1_epi16(static_cast<short>(256 - w));
    const __m256i full = _mm256_set1_epi16(255);
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + i));
        const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + i));
        if (!opaqueBlock(b, l, u)) {
            break;
        }
        const __m256i high = _mm256_cmpgt_epi8(zero, b);
        const __m256i f = _mm256_xor_si256(b, high);
        // The grain byte, flipped where the lower byte is high, and the result flipped back.
        const __m256i highLow = _mm256_and_si256(_mm256_unpacklo_epi8(high, high), full);
        const __m256i highUp = _mm256_and_si256(_mm256_unpackhi_epi8(high, high), full);
        const __m256i sLow = mixedTop(_mm256_unpacklo_epi8(l, zero), _mm256_unpacklo_epi8(u, zero), keep, weight);
        const __m256i sUp = mixedTop(_mm256_unpackhi_epi8(l, zero), _mm256_unpackhi_epi8(u, zero), keep, weight);
        const __m256i low = _mm256_xor_si256(overlayLanes(_mm256_unpacklo_epi8(f, zero), _mm256_xor_si256(sLow, highLow)), highLow);
        const __m256i up = _mm256_xor_si256(overlayLanes(_mm256_unpackhi_epi8(f, zero), _mm256_xor_si256(sUp, highUp)), highUp);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, up));
        if (sums != nullptr) {
            // Unpacking took bytes 0-7 and 16-23 (low), 8-15 and 24-31 (up): put back in order.
            const __m256i hLow = opaqueHighlightLanes(low);
            const __m256i hUp = opaqueHighlightLanes(up);
            __m256i first16 = _mm256_permute2x128_si256(hLow, hUp, 0x20);
            __m256i second16 = _mm256_permute2x128_si256(hLow, hUp, 0x31);
            auto* at = reinterpret_cast<__m256i*>(sums + i);
            if (!first) {
                first16 = _mm256_add_epi16(first16, _mm256_loadu_si256(at));
                second16 = _mm256_add_epi16(second16, _mm256_loadu_si256(at + 1));
            }
            _mm256_storeu_si256(at, first16);
            _mm256_storeu_si256(at + 1, second16);
        }
    }
    return i;
}

__attribute__((target("avx2"))) int screenMixedAvx2(const std::uint8_t* in, const std::uint8_t* lower,
                                                    const std::uint8_t* upper, std::uint32_t w, std::uint8_t* out,
                                                    int count)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weight = _mm256_set1_epi16(static_cast<short>(w));
    const __m256i keep = _mm256_set1_epi16(static_cast<short>(256 - w));
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + i));
        const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + i));
        if (!opaqueBlock(b, l, u)) {
            break;
        }
        const __m256i sLow = mixedTop(_mm256_unpacklo_epi8(l, zero), _mm256_unpacklo_epi8(u, zero), keep, weight);
        const __m256i sUp = mixedTop(_mm256_unpackhi_epi8(l, zero), _mm256_unpackhi_epi8(u, zero), keep, weight);
        const __m256i low = screenLanes(_mm256_unpacklo_epi8(b, zero), sLow);
        const __m256i up = screenLanes(_mm256_unpackhi_epi8(b, zero), sUp);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, up));
    }
    return i;
}

// The same 64 bytes at a time where AVX-512 is at hand: twice the lanes for the same
// instructions (the 128-bit lanes unpack and pack alike).
#define VELNOR_AVX512 __attribute__((target("avx512f,avx512bw")))

VELNOR_AVX512 __m512i mul255Lanes512(__m512i a, __m512i b)
{
    const __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(a, b), _mm512_set1_epi16(128));
    return _mm512_srli_epi16(_mm512_add_epi16(t, _mm512_srli_epi16(t, 8)), 8);
}

VELNOR_AVX512 __m512i mixedTop512(__m512i lower, __m512i upper, __m512i keep, __m512i weight)
{
    const __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(lower, keep), _mm512_mullo_epi16(upper, weight));
    return _mm512_srli_epi16(_mm512_add_epi16(t, _mm512_set1_epi16(128)), 8);
}

VELNOR_AVX512 __m512i opaqueHighlightLanes512(__m512i c)
{
    const __m512i u = _mm512_max_epi16(
        _mm512_sub_epi16(_mm512_mullo_epi16(c, _mm512_set1_epi16(10)), _mm512_set1_epi16(1785)), _mm512_setzero_si512());
    return _mm512_mulhrs_epi16(u, _mm512_set1_epi16(10928));
}

// 64 canvas bytes and the two source rows mixed by weight (keep = 256 - weight), as
// 16-bit lanes; false where any of the three blocks holds a pixel that is not opaque.
struct MixedBlock512 {
    __m512i canvas, topLow, topUp;
};

VELNOR_AVX512 bool loadMixedBlock512(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper,
                                     __m512i keep, __m512i weight, MixedBlock512& block)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i b = _mm512_loadu_si512(in);
    const __m512i l = _mm512_loadu_si512(lower);
    const __m512i u = _mm512_loadu_si512(upper);
    const __m512i all = _mm512_and_si512(_mm512_and_si512(b, l), u);
    if (_mm512_cmplt_epu32_mask(all, _mm512_set1_epi32(static_cast<int>(0xff000000u))) != 0) {
        return false;
    }
    block.canvas = b;
    block.topLow = mixedTop512(_mm512_unpacklo_epi8(l, zero), _mm512_unpacklo_epi8(u, zero), keep, weight);
    block.topUp = mixedTop512(_mm512_unpackhi_epi8(l, zero), _mm512_unpackhi_epi8(u, zero), keep, weight);
    return true;
}

VELNOR_AVX512 int overlayMixedAvx512(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper,
                                     std::uint32_t w, std::uint8_t* out, int count, std::uint16_t* sums, bool first)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i weight = _mm512_set1_epi16(static_cast<short>(w));
    const __m512i keep = _mm512_set1_epi16(static_cast<short>(256 - w));
    const __m512i full = _mm512_set1_epi16(255);
    // Quarters of the unpacked halves back in byte order.
    const __m512i firstHalf = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i secondHalf = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    int i = 0;
    for (; i + 64 <= count; i += 64) {
        MixedBlock512 block;
        if (!loadMixedBlock512(in + i, lower + i, upper + i, keep, weight, block)) {
            break;
        }
        const __m512i b = block.canvas;
        const __m512i sLow = block.topLow;
        const __m512i sUp = block.topUp;
        const __m512i high = _mm512_movm_epi8(_mm512_cmplt_epi8_mask(b, zero));
        const __m512i f = _mm512_xor_si512(b, high);
        const __m512i highLow = _mm512_and_si512(_mm512_unpacklo_epi8(high, high), full);
        const __m512i highUp = _mm512_and_si512(_mm512_unpackhi_epi8(high, high), full);
        const __m512i low = _mm512_xor_si512(
            mul255Lanes512(_mm512_slli_epi16(_mm512_unpacklo_epi8(f, zero), 1), _mm512_xor_si512(sLow, highLow)), highLow);
        const __m512i up = _mm512_xor_si512(
            mul255Lanes512(_mm512_slli_epi16(_mm512_unpackhi_epi8(f, zero), 1), _mm512_xor_si512(sUp, highUp)), highUp);
        _mm512_storeu_si512(out + i, _mm512_packus_epi16(low, up));
        if (sums != nullptr) {
            const __m512i hLow = opaqueHighlightLanes512(low);
            const __m512i hUp = opaqueHighlightLanes512(up);
            __m512i a = _mm512_permutex2var_epi64(hLow, firstHalf, hUp);
            __m512i c = _mm512_permutex2var_epi64(hLow, secondHalf, hUp);
            if (!first) {
                a = _mm512_add_epi16(a, _mm512_loadu_si512(sums + i));
                c = _mm512_add_epi16(c, _mm512_loadu_si512(sums + i + 32));
            }
            _mm512_storeu_si512(sums + i, a);
            _mm512_storeu_si512(sums + i + 32, c);
        }
    }
    return i;
}

VELNOR_AVX512 int screenMixedAvx512(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper,
                                    std::uint32_t w, std::uint8_t* out, int count)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i weight = _mm512_set1_epi16(static_cast<short>(w));
    const __m512i keep = _mm512_set1_epi16(static_cast<short>(256 - w));
    int i = 0;
    for (; i + 64 <= count; i += 64) {
        MixedBlock512 block;
        if (!loadMixedBlock512(in + i, lower + i, upper + i, keep, weight, block)) {
            break;
        }
        const __m512i sLow = block.topLow;
        const __m512i sUp = block.topUp;
        const __m512i bLow = _mm512_unpacklo_epi8(block.canvas, zero);
        const __m512i bUp = _mm512_unpackhi_epi8(block.canvas, zero);
        const __m512i low = _mm512_sub_epi16(_mm512_add_epi16(bLow, sLow), mul255Lanes512(bLow, sLow));
        const __m512i up = _mm512_sub_epi16(_mm512_add_epi16(bUp, sUp), mul255Lanes512(bUp, sUp));
        _mm512_storeu_si512(out + i, _mm512_packus_epi16(low, up));
    }
    return i;
}

#undef VELNOR_AVX512

bool hasAvx512()
{
    static const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return avx512;
}

// The fused blends (callers have checked for AVX2): 64 bytes at a time where AVX-512 is
// at hand, then 32; the bytes done are returned.
int overlayMixed(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper, std::uint32_t w,
                 std::uint8_t* out, int count, std::uint16_t* sums, bool first)
{
    const int done = hasAvx512() ? overlayMixedAvx512(in, lower, upper, w, out, count, sums, first) : 0;
    return done + overlayMixedAvx2(in + done, lower + done, upper + done, w, out + done, count - done,
                                   sums != nullptr ? sums + done : nullptr, first);
}

int screenMixed(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper, std::uint32_t w,
                std::uint8_t* out, int count)
{
    const int done = hasAvx512() ? screenMixedAvx512(in, lower, upper, w, out, count) : 0;
    return done + screenMixedAvx2(in + done, lower + done, upper + done, w, out + done, count - done);
}

__attribute__((target_clones("avx2", "default"))) bool opaquePairs(const Pixel* a, const Pixel* b, int count)
{
    Pixel all = 0xffffffffu;
    for (int x = 0; x < count; ++x) {
        all &= a[x] & b[x];
    }
    return all >= 0xff000000u;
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
            out[x] = generalBlend(out[x], top[x], mode);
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
        lerpRows(m.lower + done, m.upper + done, m.weight, scratchRow, count - done);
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

// Each colour channel c of opaque noise becomes g c + (0.5 - g / 2) of full scale, limited
// to 0...255: noise centred on mid grey with a spread of g.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void spreadRow(Pixel* row, int count, float g)
{
    const float bias = (0.5f - g / 2) * 255.0f;
    const auto channel = [&](std::uint32_t c) {
        const float v = static_cast<float>(c) * g + bias;
        return static_cast<std::uint32_t>(static_cast<std::int32_t>((v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v) + 0.5f));
    };
    for (int x = 0; x < count; ++x) {
        const Pixel p = row[x];
        row[x] = pack(alpha(p), channel(red(p)), channel(green(p)), channel(blue(p)));
    }
}

void spreadAroundGrey(Image& noise, float g)
{
    noise.detach();
    const Rows rows = rowsOf(noise);
    ImageThreads::forEachRowBand(noise.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            spreadRow(rows[y], noise.width(), g);
        }
    });
}

// ---------------------------------------------------------------------------------------
// Chromatic aberration: a scale about the centre is separable, so each output row mixes
// two source rows, then each pixel two neighbours of the mixed row.

// Where output column or row i samples a source scaled by factor about centre: lower
// index (may be -1 or n - 1, whose upper neighbour lies outside) and weight of the upper
// one in 256ths; samples outside the source are transparent.
struct ScaleTap {
    int lower;
    std::uint32_t weight;
};

ScaleTap scaleTapOf(int i, double centre, double factor)
{
    const double s = centre + (i - centre) / factor;
    const double lower = std::floor(s);
    auto weight = static_cast<std::uint32_t>(std::lround((s - lower) * 256));
    int index = static_cast<int>(std::clamp(lower, -2.0, 1.0e6));
    if (weight == 256) {
        weight = 0;
        ++index;
    }
    return {index, weight};
}

// The source row mixed for output row y into a row padded with transparent pixels: one
// before column 0 and two after the last column (padded[1] is column 0).
void scaledSourceRow(Rows in, QSize size, double factor, int y, const Pixel* zeros, Pixel* padded)
{
    const int width = size.width();
    const ScaleTap t = scaleTapOf(y, size.height() / 2.0, factor);
    const auto rowAt = [&](int j) { return j >= 0 && j < size.height() ? in[j] : zeros; };
    padded[0] = 0;
    padded[width + 1] = 0;
    padded[width + 2] = 0;
    lerpRows(rowAt(t.lower), rowAt(t.lower + 1), t.weight, padded + 1, width);
}

// Segments of columns whose lower tap is x + shift for one shift: their loads run along
// the row, so the mixing loop vectorises.
__attribute__((target_clones("avx2", "default"))) void shiftedLerp(const Pixel* __restrict row,
                                                                   const std::uint32_t* __restrict weights,
                                                                   Pixel* __restrict out, int count)
{
    for (int x = 0; x < count; ++x) {
        out[x] = lerpPixel(row[x], row[x + 1], weights[x]);
    }
}

__attribute__((target_clones("avx2", "default"))) void mergeRun(const Pixel* __restrict red, const Pixel* green,
                                                                const Pixel* __restrict blue, Pixel* out, int count)
{
#pragma GCC ivdep
    for (int x = 0; x < count; ++x) {
        const std::uint32_t a = std::min(alpha(red[x]) + alpha(green[x]) + alpha(blue[x]), 255u);
        out[x] = (a << 24) | (red[x] & 0x00ff0000u) | (green[x] & 0x0000ff00u) | (blue[x] & 0x000000ffu);
    }
}

// Column taps of one scale: per column the offset of its lower tap in the padded row
// from the column and its weight, and the runs of columns of one offset (which read
// along the row). Taps wholly outside the source point at a transparent pad with weight 0.
struct Segment {
    int begin;
    int end;
    int shift;
};

struct ColumnTaps {
    std::vector<int> shift;
    std::vector<std::uint32_t> weight;
    std::vector<Segment> segments;
};

ColumnTaps columnTaps(int width, double factor)
{
    ColumnTaps taps;
    taps.shift.resize(static_cast<std::size_t>(width));
    taps.weight.resize(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        const ScaleTap t = scaleTapOf(x, width / 2.0, factor);
        const int lower = t.lower + 1;  // in the padded row
        const auto i = static_cast<std::size_t>(x);
        if (lower < 0) {
            taps.shift[i] = -x;
            taps.weight[i] = 0;
        } else if (lower > width) {
            taps.shift[i] = width + 1 - x;
            taps.weight[i] = 0;
        } else {
            taps.shift[i] = lower - x;
            taps.weight[i] = t.weight;
        }
    }
    for (int x = 0; x < width;) {
        const int shift = taps.shift[static_cast<std::size_t>(x)];
        int end = x + 1;
        while (end < width && taps.shift[static_cast<std::size_t>(end)] == shift) {
            ++end;
        }
        taps.segments.push_back({x, end, shift});
        x = end;
    }
    return taps;
}

// The padded mixed row sampled at each column's taps.
void sampleColumns(const Pixel* padded, int width, const ColumnTaps& taps, Pixel* out)
{
    (void)width;
    for (const Segment& s : taps.segments) {
        shiftedLerp(padded + s.begin + s.shift, taps.weight.data() + s.begin, out + s.begin, s.end - s.begin);
    }
}

// Film grain: opaque noise of grains grain pixels across, each channel spread around mid
// grey, enlarged to the canvas. The coarse rows are made when first asked for and widened
// across; a width that is not 1, 2 or 4 times the coarse one is enlarged whole up front.
class Grain {
public:
    Grain(QSize size, double grainSize, double intensity, std::uint32_t seed)
        : size_(size), seed_(seed), spread_(static_cast<float>(0.3 * intensity)), token_(newCallToken())
    {
        const double grain = std::max(grainSize, 1.0);
        coarse_ = QSize(std::max(1, static_cast<int>(std::ceil(size.width() / grain))),
                        std::max(1, static_cast<int>(std::ceil(size.height() / grain))));
        const int width = size.width();
        const int n = coarse_.width();
        if (width == n || width == 2 * n || width == 4 * n) {
            return;
        }
        Image noise = Generators::noise(coarse_, seed);
        // Centred on mid grey, which overlay leaves unchanged, so grain adds texture
        // without darkening the picture.
        spreadAroundGrey(noise, spread_);
        whole_ = noise.resized(QSize(width, coarse_.height()));
        valid_ = !whole_.isNull();
    }

    bool isValid() const { return valid_; }

    // The two widened noise rows the grain of canvas row y is mixed from.
    RowMix mix(int y) const
    {
        const int rows = coarse_.height();
        const Tap t = tapOf(y, static_cast<double>(size_.height()) / rows, rows);
        const Pixel* lower = wideRow(t.lower, -1);
        if (t.weight == 0 || t.lower == t.upper) {
            return {lower, lower, 0};
        }
        return {lower, wideRow(t.upper, t.lower), t.weight};
    }

private:
    const Pixel* wideRow(int j, int keep) const
    {
        if (!whole_.isNull()) {
            return rowsOf(whole_)[j];
        }
        const int width = size_.width();
        return RowBlocks<12>::row(token_, width, coarse_.height(), j, keep, [&](int first, int count, Pixel* out) {
            const int n = coarse_.width();
            const auto stride = static_cast<std::ptrdiff_t>(n) + 2;
            Pixel* padded = scratch<Pixel, 14>(static_cast<std::size_t>(kBlockRows) * static_cast<std::size_t>(stride));
            Generators::noiseRows(seed_, n, first, count, padded + 1, stride);
            for (int i = 0; i < count; ++i) {
                Pixel* p = padded + i * stride;
                spreadRow(p + 1, n, spread_);
                widenRow(p + 1, n, width, nullptr, p, out + static_cast<std::size_t>(i) * width);
            }
        });
    }

    QSize size_;
    QSize coarse_;
    std::uint32_t seed_;
    float spread_;
    std::uint64_t token_;
    Image whole_;  // the noise enlarged across, for other widths
    bool valid_ = true;
};

// ---------------------------------------------------------------------------------------
// The film look's glow made while the grain pass runs: each reduced row is blurred across
// as it is made, each blurred row as soon as the rows below it that it reads exist, and
// each canvas row screened as soon as its two blurred rows do, a few dozen rows behind the
// grain while it is still in cache.

// Reduced rows filtered across, kept for the output rows that read them.
class AcrossRing {
public:
    AcrossRing(const Blur::GaussianRows& blur, int width, int rowCount)
        : blur_(blur), width_(width), rowCount_(rowCount), slots_(2 * blur.reach() + 1),
          size_(4 * static_cast<std::size_t>(width))
    {
        const auto rows = static_cast<std::size_t>(slots_);
        data_ = scratch<std::uint16_t, 16>(rows * size_);
        taps_ = scratch<const std::uint16_t*, 0>(rows);
        sums_ = scratch<std::uint32_t, 17>(size_);
    }

    void push(int j, const Pixel* row) { blur_.across(row, width_, slot(j)); }

    // Blurred row b; rows b - reach ... b + reach (within the picture) were pushed last.
    void down(int b, Pixel* out)
    {
        const int reach = blur_.reach();
        for (int t = -reach; t <= reach; ++t) {
            taps_[t + reach] = slot(std::clamp(b + t, 0, rowCount_ - 1));
        }
        blur_.down(taps_, width_, sums_, out);
    }

private:
    std::uint16_t* slot(int j) { return data_ + static_cast<std::size_t>(j % slots_) * size_; }

    const Blur::GaussianRows& blur_;
    int width_;
    int rowCount_;
    int slots_;
    std::size_t size_;
    std::uint16_t* data_;
    const std::uint16_t** taps_;
    std::uint32_t* sums_;
};

// Rows b of begin ... end - 1 for which wanted(b), blurred from the rows of in into out.
template <class Wanted>
void blurRowsWhere(const Blur::GaussianRows& blur, Rows in, Rows out, QSize size, int begin, int end, Wanted wanted)
{
    const int rows = size.height();
    const int reach = blur.reach();
    AcrossRing ring(blur, size.width(), rows);
    int pushed = -1;  // the last row pushed: the ring holds the 2 reach rows before it too
    for (int b = begin; b < end; ++b) {
        if (!wanted(b)) {
            continue;
        }
        const int first = pushed >= b - reach ? pushed + 1 : std::max(0, b - reach);
        const int last = std::min(rows - 1, b + reach);
        for (int j = first; j <= last; ++j) {
            ring.push(j, in[j]);
        }
        pushed = std::max(pushed, last);
        ring.down(b, out[b]);
    }
}

// reduce(factor) gives the image reduced by factor.
template <class Reduce>
ReducedBlur reducedBlur(QSize size, double sigma, Reduce reduce)
{
    const int factor = reductionFor(size, sigma);
    const Image small = reduce(factor);
    if (small.isNull()) {
        return {};
    }
    const Blur::GaussianRows blur(sigma / factor);
    if (!blur.isValid()) {
        return {Blur::gaussian(small, sigma / factor, Blur::Edges::clamp), factor};
    }
    Image blurred = Image::uninitialized(small.size());
    if (blurred.isNull()) {
        return {};
    }
    const Rows in = rowsOf(small);
    const Rows out = rowsOf(blurred);
    ImageThreads::forEachRowBand(small.height(), [&](int begin, int end) {
        blurRowsWhere(blur, in, out, small.size(), begin, end, [](int) { return true; });
    });
    return {std::move(blurred), factor};
}

struct StreamedGlow {
    QSize size;             // the canvas
    int factor;             // reduction
    Rows reduced;           // highlights reduced by factor
    Rows blurred;           // the same blurred
    QSize smallSize;
    const Blur::GaussianRows& blur;

    // The blurred rows canvas row y is mixed from, as Enlarged::mix asks for them.
    std::pair<int, int> glowRowsOf(int y) const
    {
        const Tap t = tapOf(y, static_cast<double>(size.height()) / smallSize.height(), smallSize.height());
        return {t.lower, t.weight == 0 ? t.lower : t.upper};
    }
};

// Bands of reduced rows: a band blurs the rows whose reach stays inside it (or meets the
// picture's edge) and screens the canvas rows mixed from those alone; rows by the bands'
// seams are left to finish() once every band has made its reduced rows.
template <class AddRow, class ScreenRow>
class GlowPass {
public:
    GlowPass(const StreamedGlow& glow, AddRow addRow, ScreenRow screenRow)
        : g_(glow), addRow_(addRow), screenRow_(screenRow),
          blurredInBand_(static_cast<std::size_t>(glow.smallSize.height()), 0),
          screenedInBand_(static_cast<std::size_t>(glow.size.height()), 0)
    {
    }

    void band(int begin, int end)
    {
        const int rows = g_.smallSize.height();
        const int reach = g_.blur.reach();
        const int height = g_.size.height();
        const int width = g_.size.width();
        const int factor = g_.factor;
        const int shift = 2 * shiftOf(factor);
        const int firstOwn = begin == 0 ? 0 : begin + reach;
        const int endOwn = end == rows ? rows : end - reach;
        AcrossRing ring(g_.blur, g_.smallSize.width(), rows);
        std::uint16_t* sums = scratch<std::uint16_t, 15>(4 * static_cast<std::size_t>(width));
        int nextBlurred = std::max(firstOwn, begin);
        int nextScreened = begin * factor;
        const int lastCanvas = std::min(height, end * factor);
        for (int j = begin; j < end; ++j) {
            reducedHighlightsRow(addRow_, j, g_.size, factor, shift, sums, g_.reduced[j], g_.smallSize.width());
            ring.push(j, g_.reduced[j]);
            while (nextBlurred < endOwn && std::min(nextBlurred + reach, rows - 1) <= j) {
                ring.down(nextBlurred, g_.blurred[nextBlurred]);
                blurredInBand_[static_cast<std::size_t>(nextBlurred)] = 1;
                ++nextBlurred;
            }
            const int grained = std::min(height, (j + 1) * factor);
            while (nextScreened < lastCanvas) {
                const auto [top, bottom] = g_.glowRowsOf(nextScreened);
                if (top < firstOwn) {
                    ++nextScreened;  // by the seam above: finish()
                    continue;
                }
                if (bottom >= endOwn) {
                    nextScreened = lastCanvas;  // by the seam below
                    break;
                }
                if (bottom >= nextBlurred || nextScreened >= grained) {
                    break;
                }
                screenRow_(nextScreened);
                screenedInBand_[static_cast<std::size_t>(nextScreened)] = 1;
                ++nextScreened;
            }
        }
    }

    // The rows by the seams: blurred rows first (a canvas row may read one of the next
    // band's), then the canvas rows.
    void finish()
    {
        if (std::find(screenedInBand_.begin(), screenedInBand_.end(), 0) == screenedInBand_.end()) {
            return;
        }
        const int rows = g_.smallSize.height();
        ImageThreads::forEachRowBand(rows, [&](int begin, int end) {
            blurRowsWhere(g_.blur, g_.reduced, g_.blurred, g_.smallSize, begin, end,
                          [&](int b) { return blurredInBand_[static_cast<std::size_t>(b)] == 0; });
        });
        ImageThreads::forEachRowBand(g_.size.height(), [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                if (screenedInBand_[static_cast<std::size_t>(y)] == 0) {
                    screenRow_(y);
                }
            }
        });
    }

private:
    const StreamedGlow& g_;
    AddRow addRow_;
    ScreenRow screenRow_;
    std::vector<char> blurredInBand_;
    std::vector<char> screenedInBand_;
};

// Sharp at the mask's level, blurred for the rest.
__attribute__((target_clones("avx2", "default"))) void focusRun(const Pixel* in, const Pixel* __restrict blurred,
                                                                const std::uint32_t* __restrict levels, Pixel* out,
                                                                int count)
{
#pragma GCC ivdep
    for (int x = 0; x < count; ++x) {
        const std::uint32_t level = levels[x];
        out[x] = scalePixel(in[x], level) + scalePixel(blurred[x], 255 - level);
    }
}

} // namespace

Image spotlight(Image canvas, QPointF centre, double radius, double feather, double dimOpacity)
{
    if (canvas.isNull()) {
        return canvas;
    }
    Target target = targetFor(canvas);
    if (target.result.isNull()) {
        return canvas;
    }
    const Pixel fill = PremultipliedColor::fromStraight(0, 0, 0, dimOpacity).toPixel();
    // The mask's levels: white within, black beyond.
    const std::array<Pixel, kSteps + 1> colors = rampColors(kWhite, kBlack);
    std::array<std::uint32_t, kSteps + 1> levels{};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i] = luminance(colors[i]);
    }
    const Radial radial(centre, radius - feather, radius + feather);
    const int width = target.result.width();
    forEachRadialRow(width, target.result.height(), radial, levels, [&](int y, const Spans& spans, auto factorsAt) {
        const Pixel* in = target.in[y];
        Pixel* out = target.out[y];
        eachSpan(
            spans, width, factorsAt,
            [&](int x0, int count, auto ring) {
                if (count <= 0) {
                    return;
                }
                if constexpr (std::is_same_v<decltype(ring), std::nullptr_t>) {
                    spotlightOuterRun(in + x0, out + x0, count, levels[kSteps], fill);
                } else {
                    spotlightRun(in + x0, out + x0, ring(x0, count), count, fill);
                }
            },
            [&](int x0, int count) {
                if (levels[0] == 255) {
                    copyRun(in + x0, out + x0, count);
                } else {
                    spotlightOuterRun(in + x0, out + x0, count, levels[0], fill);
                }
            });
    });
    return std::move(target.result);
}

Image depthOfField(Image canvas, QPointF centre, double focusRadius, double falloff, double blurRadius)
{
    if (canvas.isNull() || !(blurRadius > 0)) {
        return canvas;
    }
    const Rows source = rowsOf(canvas);
    const ReducedBlur blur = reducedBlur(canvas.size(), blurRadius, [&](int factor) {
        return reduced([&](int y) { return source[y]; }, canvas.size(), factor);
    });
    if (blur.small.isNull()) {
        return canvas;
    }
    Target target = targetFor(canvas);
    if (target.result.isNull()) {
        return canvas;
    }
    const std::array<Pixel, kSteps + 1> colors = rampColors(kWhite, kBlack);
    std::array<std::uint32_t, kSteps + 1> levels{};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i] = luminance(colors[i]);
    }
    const Radial radial(centre, focusRadius, 2 * falloff * focusRadius);
    const int width = target.result.width();
    const int height = target.result.height();
    const Enlarged blurredRows(blur.small, target.result.size());
    forEachRadialRow(width, height, radial, levels, [&](int y, const Spans& spans, auto factorsAt) {
        const Pixel* in = target.in[y];
        Pixel* out = target.out[y];
        Pixel* blurred = scratch<Pixel, 3>(static_cast<std::size_t>(width));
        eachSpan(
            spans, width, factorsAt,
            [&](int x0, int count, auto ring) {
                if (count <= 0) {
                    return;
                }
                if constexpr (std::is_same_v<decltype(ring), std::nullptr_t>) {
                    if (levels[kSteps] == 0) {
                        // Beyond the ramp: the blurred picture alone.
                        blurredRows.row(y, x0, count, out + x0);
                        return;
                    }
                    std::uint32_t* constant = scratch<std::uint32_t, 4>(static_cast<std::size_t>(width));
                    std::fill(constant, constant + count, levels[kSteps]);
                    blurredRows.row(y, x0, count, blurred + x0);
                    focusRun(in + x0, blurred + x0, constant, out + x0, count);
                } else {
                    const std::uint32_t* level = ring(x0, count);
                    blurredRows.row(y, x0, count, blurred + x0);
                    focusRun(in + x0, blurred + x0, level, out + x0, count);
                }
            },
            [&](int x0, int count) { copyRun(in + x0, out + x0, count); });
    });
    return std::move(target.result);
}

Image vignette(Image canvas, QPointF centre, double radius, double intensity)
{
    if (canvas.isNull()) {
        return canvas;
    }
    Target target = targetFor(canvas);
    if (target.result.isNull()) {
        return canvas;
    }
    const std::array<Pixel, kSteps + 1> colors =
        rampColors(kClear, PremultipliedColor::fromStraight(0, 0, 0, intensity));
    std::array<std::uint32_t, kSteps + 1> table{};
    std::copy(colors.begin(), colors.end(), table.begin());
    const Radial radial(centre, radius, 2.5 * radius);
    const int width = target.result.width();
    forEachRadialRow(width, target.result.height(), radial, table, [&](int y, const Spans& spans, auto factorsAt) {
        const Pixel* in = target.in[y];
        Pixel* out = target.out[y];
        eachSpan(
            spans, width, factorsAt,
            [&](int x0, int count, auto ring) {
                if (count <= 0) {
                    return;
                }
                if constexpr (std::is_same_v<decltype(ring), std::nullptr_t>) {
                    overOuterRun(in + x0, out + x0, count, table[kSteps]);
                } else {
                    overRun(in + x0, out + x0, ring(x0, count), count);
                }
            },
            [&](int x0, int count) {
                if (table[0] == 0) {
                    copyRun(in + x0, out + x0, count);
                } else {
                    overOuterRun(in + x0, out + x0, count, table[0]);
                }
            });
    });
    return std::move(target.result);
}

Image filmLook(Image canvas, double grainIntensity, double grainSize, double halation, std::uint32_t seed)
{
    if (canvas.isNull() || (!(grainIntensity > 0) && !(halation > 0))) {
        return canvas;
    }
    const int width = canvas.width();
    const int height = canvas.height();
    std::optional<Grain> grain;
    if (grainIntensity > 0) {
        grain.emplace(canvas.size(), grainSize, grainIntensity, seed);
        if (!grain->isValid()) {
            return canvas;
        }
    }
    Target target = targetFor(canvas);
    if (target.result.isNull()) {
        return canvas;
    }
    // Grain overlaid on row y (once), giving the row halation then reads.
    const auto overlayFused = [](const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper,
                                 std::uint32_t w, std::uint8_t* out, int count) {
        return overlayMixed(in, lower, upper, w, out, count, nullptr, false);
    };
    // Grain overlaid on pixels x0 ... width - 1 of row y (once), giving the row halation
    // then reads.
    const auto grainRow = [&](int y, int x0) -> const Pixel* {
        if (!grain) {
            copyRun(target.in[y] + x0, target.out[y] + x0, width - x0);
            return target.out[y];
        }
        Pixel* grainPixels = scratch<Pixel, 3>(static_cast<std::size_t>(width));
        if (x0 == 0 && y + 2 < height) {
            prefetchRow(target.in[y + 2], width);
        }
        const RowMix m = grain->mix(y);
        blendMixedRow(target.in[y] + x0, RowMix{m.lower + x0, m.upper + x0, m.weight}, grainPixels, target.out[y] + x0,
                      width - x0, overlayFused, overlayOpaque, overlayRun, overlayMode);
        return target.out[y];
    };
    if (!(halation > 0)) {
        ImageThreads::forEachRowBand(height, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                grainRow(y, 0);
            }
        });
        return std::move(target.result);
    }
    // The grain pass feeds the glow's reduced copy while its rows are still in cache.
    // Opaque pixels add their highlights as they are overlaid.
    const auto grainAndHighlights = [&](int y, std::uint16_t* sums, bool first) -> const Pixel* {
        int done = 0;
        if (grain && hasAvx2()) {
            const RowMix m = grain->mix(y);
            if (y + 2 < height) {
                prefetchRow(target.in[y + 2], width);
            }
            done = overlayMixed(bytesOf(target.in[y]), bytesOf(m.lower), bytesOf(m.upper), m.weight,
                                    bytesOf(target.out[y]), 4 * width, sums, first) /
                   4;
            if (done == width) {
                return target.out[y];
            }
        }
        const Pixel* row = grainRow(y, done);
        addHighlights(row + done, width - done, first, sums + 4 * static_cast<std::size_t>(done));
        return row;
    };
    const double sigma = 15 * halation;
    const int factor = reductionFor(target.result.size(), sigma);
    const Blur::GaussianRows blur(sigma / factor);
    if (blur.isValid()) {
        const QSize small((width + factor - 1) / factor, (height + factor - 1) / factor);
        const Image reducedImage = Image::uninitialized(small);
        const Image blurredImage = Image::uninitialized(small);
        if (!reducedImage.isNull() && !blurredImage.isNull()) {
            const Enlarged<1, 19> glowRows(blurredImage, target.result.size());
            const Rows out = target.out;
            const auto screenRow = [&](int y) {
                Pixel* glowRow = scratch<Pixel, 18>(static_cast<std::size_t>(width));
                blendMixedRow(out[y], glowRows.mix(y), glowRow, out[y], width, screenMixed, screenOpaque,
                              screenRun, screenMode);
            };
            const StreamedGlow glow{target.result.size(), factor, rowsOf(reducedImage), rowsOf(blurredImage), small,
                                    blur};
            GlowPass pass(glow, grainAndHighlights, screenRow);
            ImageThreads::forEachRowBand(small.height(), [&](int begin, int end) { pass.band(begin, end); });
            pass.finish();
            return std::move(target.result);
        }
    }
    const ReducedBlur glow = reducedBlur(target.result.size(), sigma, [&](int f) {
        return reducedHighlights(grainAndHighlights, target.result.size(), f);
    });
    if (glow.small.isNull()) {
        return std::move(target.result);
    }
    const Enlarged glowRows(glow.small, target.result.size());
    const Rows out = target.out;
    ImageThreads::forEachRowBand(height, [&](int begin, int end) {
        Pixel* glowRow = scratch<Pixel, 3>(static_cast<std::size_t>(width));
        for (int y = begin; y < end; ++y) {
            if (y + 2 < end) {
                prefetchRow(out[y + 2], width);
            }
            blendMixedRow(out[y], glowRows.mix(y), glowRow, out[y], width, screenMixed, screenOpaque, screenRun,
                          screenMode);
        }
    });
    return std::move(target.result);
}

Image chromaticAberration(Image canvas, double amount)
{
    const double k = 0.001 * amount;
    if (canvas.isNull() || !(1 - k > 0) || !std::isfinite(k)) {
        return canvas;
    }
    // Never in place: a row reads rows above and below it.
    Image result = Image::uninitialized(canvas.size());
    if (result.isNull()) {
        return canvas;
    }
    const Rows in = rowsOf(canvas);
    const Rows out = rowsOf(result);
    // Each layer keeps one channel and its alpha; their sum takes each channel from its
    // layer, with the alphas added and limited to opaque.
    const int width = result.width();
    const QSize size = result.size();
    const ColumnTaps redTaps = columnTaps(width, 1 + k);
    const ColumnTaps blueTaps = columnTaps(width, 1 - k);
    ImageThreads::forEachRowBand(size.height(), [&](int begin, int end) {
        Pixel* paddedRed = scratch<Pixel, 5>(static_cast<std::size_t>(width) + 3);
        Pixel* paddedBlue = scratch<Pixel, 6>(static_cast<std::size_t>(width) + 3);
        Pixel* zeros = scratch<Pixel, 9>(static_cast<std::size_t>(width));
        std::fill(zeros, zeros + width, 0u);
        Pixel* red = scratch<Pixel, 7>(static_cast<std::size_t>(width));
        Pixel* blue = scratch<Pixel, 8>(static_cast<std::size_t>(width));
        for (int y = begin; y < end; ++y) {
            scaledSourceRow(in, size, 1 + k, y, zeros, paddedRed);
            scaledSourceRow(in, size, 1 - k, y, zeros, paddedBlue);
            sampleColumns(paddedRed, width, redTaps, red);
            sampleColumns(paddedBlue, width, blueTaps, blue);
            mergeRun(red, in[y], blue, out[y], width);
        }
    });
    return result;
}

} // namespace CinematicEffects
