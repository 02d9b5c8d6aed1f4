#include "Platform/Vision/PictureInput.h"

#include "Platform/Vision/RowChunks.h"
#include "Support/ProcessorFeatures.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The input positions one output position covers along an axis, each with the share of
// its width inside the output's interval (shares add up to one).
struct AreaSpan {
    int first = 0;
    int count = 0;
    std::size_t weights = 0;  // index of the first share in AreaSpans::shares
};
struct AreaSpans {
    std::vector<AreaSpan> spans;
    std::vector<float> shares;
};

AreaSpans areaSpans(int output, int input)
{
    AreaSpans result;
    result.spans.reserve(static_cast<std::size_t>(output));
    const double scale = static_cast<double>(input) / output;
    for (int o = 0; o < output; ++o) {
        const double begin = o * scale;
        const double end = std::min(static_cast<double>(input), (o + 1) * scale);
        AreaSpan span;
        span.first = static_cast<int>(std::floor(begin));
        span.weights = result.shares.size();
        for (int i = span.first; i < input && i < end; ++i) {
            const double covered = std::min(end, i + 1.0) - std::max(begin, static_cast<double>(i));
            if (covered <= 1e-9) {
                if (span.count == 0)
                    ++span.first;  // an input that only touches the interval's start
                continue;
            }
            result.shares.push_back(static_cast<float>(covered / scale));
            ++span.count;
        }
        result.spans.push_back(span);
    }
    return result;
}

// Sets (first) or adds share × each byte of a row of premultiplied pixels to sums that
// keep the bytes' order (blue, green, red, alpha per pixel), so that every lane does the
// same and the row is one loop the compiler widens.
[[gnu::always_inline]] inline void addRowLoop(const std::uint8_t* __restrict bytes, int count, float share, bool first,
                                              float* __restrict sums)
{
    if (first) {
        for (int i = 0; i < count; ++i)
            sums[i] = share * static_cast<float>(bytes[i]);
        return;
    }
    for (int i = 0; i < count; ++i)
        sums[i] += share * static_cast<float>(bytes[i]);
}

__attribute__((target("avx2"))) void addRowAvx2(const std::uint8_t* __restrict bytes, int count, float share,
                                                bool first, float* __restrict sums)
{
    addRowLoop(bytes, count, share, first, sums);
}

__attribute__((target("avx512f,avx512bw"))) void addRowAvx512(const std::uint8_t* __restrict bytes, int count,
                                                              float share, bool first, float* __restrict sums)
{
    addRowLoop(bytes, count, share, first, sums);
}

// addRowLoop on the widest path at hand, chosen on each call.
void addRow(const std::uint8_t* __restrict bytes, int count, float share, bool first, float* __restrict sums)
{
    if (ProcessorFeatures::hasAvx512()) {
        addRowAvx512(bytes, count, share, first, sums);
        return;
    }
    if (ProcessorFeatures::hasAvx2()) {
        addRowAvx2(bytes, count, share, first, sums);
        return;
    }
    addRowLoop(bytes, count, share, first, sums);
}

#define VELNOR_WIDER __attribute__((target("avx512f,avx512bw,avx2,fma")))

// (GCC's sixteen-lane conversions and permutes start from an undefined register, which it
// then warns about.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// count (at most 16) bytes as floats.
VELNOR_WIDER inline __m512 bytesAsFloats(const std::uint8_t* at, int count)
{
    alignas(16) std::uint8_t some[16] = {};
    std::memcpy(some, at, static_cast<std::size_t>(count));
    return _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(some))));
}

VELNOR_WIDER inline __m512 sixteenBytesAsFloats(const std::uint8_t* at)
{
    return _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))));
}

// An output row's input rows (count of them, each length bytes) summed by share as
// addRow does, in sixteen-lane registers that take all of the rows before they are
// stored: the same products added in the same order, so the same sums.
VELNOR_WIDER void sumRowsAvx512(const std::uint8_t* const* rows, const float* share, int count, int length,
                                float* __restrict sums)
{
    constexpr int kStrip = 64;
    // The rows are read side by side, faster than the processor fetches them ahead alone.
    constexpr int kAhead = 512;
    int x = 0;
    for (; x + kStrip <= length; x += kStrip) {
        const bool ahead = x + kAhead < length;
        __m512 acc[4];
        const __m512 first = _mm512_set1_ps(share[0]);
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            acc[k] = _mm512_mul_ps(first, sixteenBytesAsFloats(rows[0] + x + 16 * k));
        if (ahead)
            _mm_prefetch(reinterpret_cast<const char*>(rows[0] + x + kAhead), _MM_HINT_T0);
        for (int i = 1; i < count; ++i) {
            const __m512 weight = _mm512_set1_ps(share[i]);
            const std::uint8_t* bytes = rows[i] + x;
            if (ahead)
                _mm_prefetch(reinterpret_cast<const char*>(bytes + kAhead), _MM_HINT_T0);
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
                acc[k] = _mm512_add_ps(acc[k], _mm512_mul_ps(weight, sixteenBytesAsFloats(bytes + 16 * k)));
        }
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            _mm512_storeu_ps(sums + x + 16 * k, acc[k]);
    }
    for (; x < length; x += 16) {
        const int some = std::min(16, length - x);
        __m512 acc = _mm512_mul_ps(_mm512_set1_ps(share[0]), bytesAsFloats(rows[0] + x, some));
        for (int i = 1; i < count; ++i)
            acc = _mm512_add_ps(acc, _mm512_mul_ps(_mm512_set1_ps(share[i]), bytesAsFloats(rows[i] + x, some)));
        _mm512_mask_storeu_ps(sums + x, static_cast<__mmask16>((1u << some) - 1), acc);
    }
}

// The column taps of four neighbouring output pixels, tap by tap: where each pixel's
// tap lies in the row sums (its first lane), and its share repeated over the pixel's four
// lanes. Past a pixel's last tap the share is zero, which adds nothing to its sum of
// non-negative values.
struct FourPixels {
    int taps = 0;
    std::size_t first = 0;  // index of the first tap in ColumnTaps
};
struct ColumnTaps {
    std::vector<FourPixels> groups;
    std::vector<std::array<int, 4>> at;
    std::vector<std::array<float, 16>> shares;
};

ColumnTaps columnTaps(const AreaSpans& columns)
{
    ColumnTaps taps;
    const int width = static_cast<int>(columns.spans.size());
    for (int x = 0; x < width; x += 4) {
        FourPixels group;
        group.first = taps.at.size();
        for (int p = x; p < std::min(x + 4, width); ++p)
            group.taps = std::max(group.taps, columns.spans[static_cast<std::size_t>(p)].count);
        for (int j = 0; j < group.taps; ++j) {
            std::array<int, 4> at{};
            std::array<float, 16> shares{};
            for (int p = x; p < std::min(x + 4, width); ++p) {
                const AreaSpan& c = columns.spans[static_cast<std::size_t>(p)];
                const int k = p - x;
                at[static_cast<std::size_t>(k)] = 4 * (c.first + std::min(j, std::max(c.count - 1, 0)));
                const float share = j < c.count ? columns.shares[c.weights + static_cast<std::size_t>(j)] : 0.0f;
                std::fill_n(shares.begin() + 4 * k, 4, share);
            }
            taps.at.push_back(at);
            taps.shares.push_back(shares);
        }
        taps.groups.push_back(group);
    }
    return taps;
}

// The four pixels' sums of tap j of a group, in one register.
VELNOR_WIDER inline __m512 tapValues(const float* sums, const ColumnTaps& taps, std::size_t tap)
{
    const std::array<int, 4>& at = taps.at[tap];
    __m512 values = _mm512_castps128_ps512(_mm_loadu_ps(sums + at[0]));
    values = _mm512_insertf32x4(values, _mm_loadu_ps(sums + at[1]), 1);
    values = _mm512_insertf32x4(values, _mm_loadu_ps(sums + at[2]), 2);
    values = _mm512_insertf32x4(values, _mm_loadu_ps(sums + at[3]), 3);
    return _mm512_mul_ps(_mm512_loadu_ps(taps.shares[tap].data()), values);
}

// A group's lanes to red, green and blue of 0...1 at out.
VELNOR_WIDER inline void storeGroup(__m512 acc, int pixels, float* out)
{
    constexpr float toUnit = 1.0f / 255.0f;
    // Blue, green, red, alpha per pixel to red, green, blue.
    const __m512i order = _mm512_setr_epi32(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 0, 0, 0, 0);
    const __m512 rgb = _mm512_permutexvar_ps(order, _mm512_mul_ps(acc, _mm512_set1_ps(toUnit)));
    _mm512_mask_storeu_ps(out, static_cast<__mmask16>((1u << (3 * pixels)) - 1), rgb);
}

// One output row from its row sums, four pixels to a register: each pixel's lanes sum
// share × sum over its taps in order from zero, as the four-lane loop does, then take
// the bytes' red, green and blue to 0...1. Two groups of as many taps go side by side
// (all of them where the picture is a whole multiple of the input), so that neither
// waits on its own additions.
VELNOR_WIDER void sumColumnsAvx512(const float* sums, const ColumnTaps& taps, int width, float* out)
{
    const std::size_t groups = taps.groups.size();
    const auto pixelsOf = [width](std::size_t g) { return std::min(4, width - static_cast<int>(4 * g)); };
    std::size_t g = 0;
    for (; g + 1 < groups; g += 2) {
        const FourPixels& one = taps.groups[g];
        const FourPixels& two = taps.groups[g + 1];
        if (one.taps != two.taps)
            break;
        __m512 first = _mm512_setzero_ps();
        __m512 second = _mm512_setzero_ps();
        for (int j = 0; j < one.taps; ++j) {
            first = _mm512_add_ps(first, tapValues(sums, taps, one.first + static_cast<std::size_t>(j)));
            second = _mm512_add_ps(second, tapValues(sums, taps, two.first + static_cast<std::size_t>(j)));
        }
        storeGroup(first, pixelsOf(g), out + 12 * g);
        storeGroup(second, pixelsOf(g + 1), out + 12 * (g + 1));
    }
    for (; g < groups; ++g) {
        const FourPixels& group = taps.groups[g];
        __m512 acc = _mm512_setzero_ps();
        for (int j = 0; j < group.taps; ++j)
            acc = _mm512_add_ps(acc, tapValues(sums, taps, group.first + static_cast<std::size_t>(j)));
        storeGroup(acc, pixelsOf(g), out + 12 * g);
    }
}

void areaAverage(const Image& picture, TensorView input)
{
    const TensorShape& s = input.shape;
    const int width = picture.width();
    const AreaSpans rows = areaSpans(s.height, picture.height());
    const AreaSpans columns = areaSpans(s.width, width);
    constexpr float toUnit = 1.0f / 255.0f;
    constexpr int kRowsPerChunk = 16;
    constexpr int kLanes = 4;  // the bytes of a pixel
    static_assert(std::endian::native == std::endian::little, "blue is a pixel's first byte");
    const bool wide = ProcessorFeatures::hasAvx512();
    const ColumnTaps taps = wide ? columnTaps(columns) : ColumnTaps{};
    RowChunks::forEach(s.height, kRowsPerChunk, [&](int begin, int end) {
        // Each output row: its input rows summed by share, then each output value summed
        // from its input columns, the four bytes of a pixel side by side.
        std::vector<float> sums(static_cast<std::size_t>(kLanes) * static_cast<std::size_t>(width));
        std::vector<const std::uint8_t*> rowBytes;
        for (int y = begin; y < end; ++y) {
            const AreaSpan& r = rows.spans[static_cast<std::size_t>(y)];
            float* out = input.pixel(y, 0);
            if (wide) {
                rowBytes.clear();
                for (int i = 0; i < r.count; ++i)
                    rowBytes.push_back(reinterpret_cast<const std::uint8_t*>(picture.row(r.first + i)));
                sumRowsAvx512(rowBytes.data(), rows.shares.data() + r.weights, r.count, kLanes * width, sums.data());
                sumColumnsAvx512(sums.data(), taps, s.width, out);
                continue;
            }
            for (int i = 0; i < r.count; ++i)
                addRow(reinterpret_cast<const std::uint8_t*>(picture.row(r.first + i)), kLanes * width,
                       rows.shares[r.weights + static_cast<std::size_t>(i)], i == 0, sums.data());
            for (int x = 0; x < s.width; ++x) {
                const AreaSpan& c = columns.spans[static_cast<std::size_t>(x)];
                const float* share = columns.shares.data() + c.weights;
                const float* pixel = sums.data() + static_cast<std::size_t>(kLanes) * static_cast<std::size_t>(c.first);
                // The four bytes of a pixel in one register (every x86-64 processor has them).
                __m128 lanes = _mm_setzero_ps();
                for (int i = 0; i < c.count; ++i)
                    lanes = _mm_add_ps(lanes, _mm_mul_ps(_mm_set1_ps(share[i]), _mm_loadu_ps(pixel + kLanes * i)));
                float sum[kLanes];
                _mm_storeu_ps(sum, lanes);
                out[3 * x] = sum[2] * toUnit;
                out[3 * x + 1] = sum[1] * toUnit;
                out[3 * x + 2] = sum[0] * toUnit;
            }
        }
    });
}

#pragma GCC diagnostic pop
#undef VELNOR_WIDER

} // namespace

void fillPictureInput(const Image& picture, TensorView input)
{
    const TensorShape& s = input.shape;
    if (picture.width() >= s.width && picture.height() >= s.height) {
        areaAverage(picture, input);
        return;
    }
    // A picture smaller than the input along an axis is stretched.
    const Image resampled = picture.resized(QSize(s.width, s.height));
    constexpr float toUnit = 1.0f / 255.0f;
    for (int y = 0; y < s.height; ++y) {
        const std::uint32_t* row = resampled.row(y);
        float* out = input.pixel(y, 0);
        for (int x = 0; x < s.width; ++x) {
            const std::uint32_t p = row[x];
            out[3 * x] = static_cast<float>((p >> 16) & 0xffu) * toUnit;
            out[3 * x + 1] = static_cast<float>((p >> 8) & 0xffu) * toUnit;
            out[3 * x + 2] = static_cast<float>(p & 0xffu) * toUnit;
        }
    }
}
