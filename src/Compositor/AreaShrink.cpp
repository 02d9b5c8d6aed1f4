#include "Compositor/AreaShrink.h"

#include "Platform/Image/ParallelRows.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace AreaShrink {
namespace {

// Weights of one axis: output i mixes source indices first[i] ... first[i] + taps - 1
// with weights summing to 1 << bits (taps that cover nothing weigh 0). At least three
// taps where the source has three pixels, so every shrink by up to 2 takes the fast path.
struct Axis {
    int taps = 0;
    std::vector<int> first;
    std::vector<std::int32_t> weights;  // taps per output
};

Axis axisOf(int from, int to, int bits)
{
    const double scale = static_cast<double>(from) / to;
    const std::int32_t one = 1 << bits;
    Axis axis;
    axis.taps = std::min(std::max(static_cast<int>(std::ceil(scale)) + 1, 3), from);
    axis.first.resize(static_cast<std::size_t>(to));
    axis.weights.assign(static_cast<std::size_t>(to) * axis.taps, 0);
    for (int i = 0; i < to; ++i) {
        const double begin = i * scale;
        const double end = std::min((i + 1) * scale, static_cast<double>(from));
        const int base = std::clamp(static_cast<int>(std::floor(begin)), 0, from - axis.taps);
        axis.first[static_cast<std::size_t>(i)] = base;
        std::int32_t* w = axis.weights.data() + static_cast<std::size_t>(i) * axis.taps;
        std::int32_t sum = 0;
        int heaviest = 0;
        for (int t = 0; t < axis.taps; ++t) {
            const double covered = std::min(end, base + t + 1.0) - std::max(begin, base + t + 0.0);
            w[t] = covered > 0 ? static_cast<std::int32_t>(std::lround(covered / (end - begin) * one)) : 0;
            sum += w[t];
            heaviest = w[t] > w[heaviest] ? t : heaviest;
        }
        // Rounding may leave the sum a unit off: a flat picture stays exactly flat.
        w[heaviest] += one - sum;
    }
    return axis;
}

// Rows are mixed with 15-bit weights into 1/128 levels (at most 32640, so that columns
// mix with signed 16-bit multiplies), columns with 14-bit weights into bytes.
constexpr int kRowBits = 15;
constexpr int kColumnBits = 14;
constexpr int kMixedShift = kRowBits - 7;

// One tap of three: round(value × 128 × weight), the weight in 1/32768 and below 1, as
// the rounding 16-bit multiply computes it.
inline std::int32_t tapOfThree(std::uint8_t value, std::int32_t weight)
{
    return (value * 128 * weight + (1 << 14)) >> 15;
}

void mixThreeRows(const std::uint8_t* const* rows, const std::int32_t* weights, int begin, int count,
                  std::int16_t* out)
{
    for (int c = begin; c < count; ++c) {
        out[c] = static_cast<std::int16_t>(tapOfThree(rows[0][c], weights[0]) + tapOfThree(rows[1][c], weights[1]) +
                                           tapOfThree(rows[2][c], weights[2]));
    }
}

__attribute__((target("avx2"))) inline __m256i tapOfThreeAvx2(const std::uint8_t* row, __m256i weight)
{
    const __m256i v = _mm256_slli_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row))), 7);
    return _mm256_mulhrs_epi16(v, weight);
}

// The same, sixteen channels at a time.
__attribute__((target("avx2"))) void mixThreeRowsAvx2(const std::uint8_t* const* rows, const std::int32_t* weights,
                                                      int count, std::int16_t* out)
{
    const __m256i w0 = _mm256_set1_epi16(static_cast<std::int16_t>(weights[0]));
    const __m256i w1 = _mm256_set1_epi16(static_cast<std::int16_t>(weights[1]));
    const __m256i w2 = _mm256_set1_epi16(static_cast<std::int16_t>(weights[2]));
    int c = 0;
    for (; c + 16 <= count; c += 16) {
        const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(tapOfThreeAvx2(rows[0] + c, w0), tapOfThreeAvx2(rows[1] + c, w1)),
                                             tapOfThreeAvx2(rows[2] + c, w2));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), sum);
    }
    mixThreeRows(rows, weights, c, count, out);
}

// Σ weight × row over the rows of one output row, in 1/128 levels; sums is scratch.
__attribute__((target_clones("avx2", "default"))) void mixRows(const std::uint8_t* const* rows,
                                                                 const std::int32_t* weights, int taps, int count,
                                                                 std::uint32_t* sums, std::int16_t* out)
{
    constexpr std::uint32_t half = 1u << (kMixedShift - 1);
    for (int c = 0; c < count; ++c) {
        sums[c] = static_cast<std::uint32_t>(weights[0]) * rows[0][c];
    }
    for (int t = 1; t < taps; ++t) {
        const std::uint8_t* row = rows[t];
        const auto w = static_cast<std::uint32_t>(weights[t]);
        for (int c = 0; c < count; ++c) {
            sums[c] += w * row[c];
        }
    }
    for (int c = 0; c < count; ++c) {
        out[c] = static_cast<std::int16_t>((sums[c] + half) >> kMixedShift);
    }
}

// Three taps per output pixel: the first two mixed by one multiply-add of interleaved
// channels, the third by another. pairs holds, per two output pixels, (w0, w1) four times
// for each, then (w2, 0) four times for each.
std::int16_t* pairsAt(std::vector<std::int16_t>& pairs, int x)
{
    return pairs.data() + 32 * static_cast<std::size_t>(x / 2) + 8 * (x % 2);
}

inline __m128i mixedPixel(const std::int16_t* p, const std::int16_t* w)
{
    const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i third = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8));
    const __m128i first = _mm_madd_epi16(_mm_unpacklo_epi16(two, _mm_srli_si128(two, 8)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(w)));
    const __m128i last = _mm_madd_epi16(_mm_unpacklo_epi16(third, _mm_setzero_si128()),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 16)));
    return _mm_add_epi32(first, last);
}

constexpr int kColumnShift = kColumnBits + 7;

inline void storePixel(__m128i sum, std::uint8_t* out)
{
    const __m128i shifted = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << (kColumnShift - 1))), kColumnShift);
    const __m128i words = _mm_packs_epi32(shifted, shifted);
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(out, &bytes, 4);
}

void mixThreeColumns(const std::int16_t* mixed, const Axis& axis, const std::int16_t* pairs, int begin, int end,
                     std::uint8_t* out)
{
    for (int x = begin; x < end; ++x) {
        const std::int16_t* w = pairs + 32 * static_cast<std::size_t>(x / 2) + 8 * (x % 2);
        storePixel(mixedPixel(mixed + 4 * axis.first[static_cast<std::size_t>(x)], w), out + 4 * x);
    }
}

// The same two output pixels at a time.
__attribute__((target("avx2"))) void mixThreeColumnsAvx2(const std::int16_t* mixed, const Axis& axis,
                                                         const std::int16_t* pairs, int width, std::uint8_t* out)
{
    const __m256i half = _mm256_set1_epi32(1 << (kColumnShift - 1));
    int x = 0;
    for (; x + 2 <= width; x += 2) {
        const std::int16_t* a = mixed + 4 * axis.first[static_cast<std::size_t>(x)];
        const std::int16_t* b = mixed + 4 * axis.first[static_cast<std::size_t>(x) + 1];
        const __m256i two = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(b), reinterpret_cast<const __m128i*>(a));
        const __m256i third = _mm256_set_m128i(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 8)),
                                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 8)));
        const std::int16_t* w = pairs + 16 * static_cast<std::size_t>(x);
        const __m256i first = _mm256_madd_epi16(_mm256_unpacklo_epi16(two, _mm256_srli_si256(two, 8)),
                                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w)));
        const __m256i last = _mm256_madd_epi16(_mm256_unpacklo_epi16(third, _mm256_setzero_si256()),
                                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 16)));
        const __m256i sum = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(first, last), half), kColumnShift);
        const __m256i words = _mm256_packs_epi32(sum, sum);
        const __m256i bytes = _mm256_packus_epi16(words, words);
        const int lower = _mm256_extract_epi32(bytes, 0);
        const int upper = _mm256_extract_epi32(bytes, 4);
        std::memcpy(out + 4 * x, &lower, 4);
        std::memcpy(out + 4 * x + 4, &upper, 4);
    }
    mixThreeColumns(mixed, axis, pairs, x, width, out);
}

bool hasAvx2Lanes()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

void mixAnyColumns(const std::int16_t* mixed, const Axis& axis, int width, std::uint8_t* out)
{
    for (int x = 0; x < width; ++x) {
        const std::int16_t* p = mixed + 4 * axis.first[static_cast<std::size_t>(x)];
        const std::int32_t* w = axis.weights.data() + static_cast<std::size_t>(x) * axis.taps;
        for (int c = 0; c < 4; ++c) {
            std::int64_t s = 0;
            for (int t = 0; t < axis.taps; ++t) {
                s += std::int64_t{w[t]} * p[4 * t + c];
            }
            out[4 * x + c] = static_cast<std::uint8_t>((s + (1 << (kColumnBits + 6))) >> (kColumnBits + 7));
        }
    }
}

// The weights of a three-tap axis laid out for mixThreeColumns.
std::vector<std::int16_t> interleavedPairs(const Axis& axis)
{
    std::vector<std::int16_t> pairs;
    if (axis.taps != 3) {
        return pairs;
    }
    const int width = static_cast<int>(axis.first.size());
    pairs.assign(32 * static_cast<std::size_t>((width + 1) / 2), 0);
    for (int x = 0; x < width; ++x) {
        const std::int32_t* w = axis.weights.data() + 3 * static_cast<std::size_t>(x);
        std::int16_t* at = pairsAt(pairs, x);
        for (int c = 0; c < 4; ++c) {
            at[2 * c] = static_cast<std::int16_t>(w[0]);
            at[2 * c + 1] = static_cast<std::int16_t>(w[1]);
            at[16 + 2 * c] = static_cast<std::int16_t>(w[2]);
        }
    }
    return pairs;
}

} // namespace

struct Rows::Plan {
    Axis across;
    Axis down;
    std::vector<std::int16_t> pairs;
    // The rounding 16-bit multiply takes weights below 1: rows are shrunk, not just copied.
    bool threeRows = false;
};

Rows::Rows(const Image& image, QSize size) : image_(image), size_(size)
{
    if (image.isNull() || size.isEmpty() || size.width() > image.width() || size.height() > image.height()) {
        return;
    }
    auto plan = std::make_shared<Plan>();
    plan->across = axisOf(image.width(), size.width(), kColumnBits);
    plan->down = axisOf(image.height(), size.height(), kRowBits);
    plan->pairs = interleavedPairs(plan->across);
    plan->threeRows = plan->down.taps == 3 && size.height() < image.height();
    plan_ = std::move(plan);
}

Rows::~Rows() = default;

void Rows::row(int y, std::uint32_t* out) const
{
    const Axis& across = plan_->across;
    const Axis& down = plan_->down;
    const int channels = 4 * image_.width();
    thread_local std::vector<std::uint32_t> sums;
    thread_local std::vector<std::int16_t> mixed;
    thread_local std::vector<const std::uint8_t*> rows;
    rows.resize(static_cast<std::size_t>(down.taps));
    const int first = down.first[static_cast<std::size_t>(y)];
    for (int t = 0; t < down.taps; ++t) {
        rows[static_cast<std::size_t>(t)] = reinterpret_cast<const std::uint8_t*>(image_.row(first + t));
    }
    mixed.resize(static_cast<std::size_t>(channels));
    const std::int32_t* weights = down.weights.data() + static_cast<std::size_t>(y) * down.taps;
    if (plan_->threeRows && hasAvx2Lanes()) {
        mixThreeRowsAvx2(rows.data(), weights, channels, mixed.data());
    } else if (plan_->threeRows) {
        mixThreeRows(rows.data(), weights, 0, channels, mixed.data());
    } else {
        sums.resize(static_cast<std::size_t>(channels));
        mixRows(rows.data(), weights, down.taps, channels, sums.data(), mixed.data());
    }
    auto* target = reinterpret_cast<std::uint8_t*>(out);
    if (across.taps == 3 && hasAvx2Lanes()) {
        mixThreeColumnsAvx2(mixed.data(), across, plan_->pairs.data(), size_.width(), target);
    } else if (across.taps == 3) {
        mixThreeColumns(mixed.data(), across, plan_->pairs.data(), 0, size_.width(), target);
    } else {
        mixAnyColumns(mixed.data(), across, size_.width(), target);
    }
}

Image shrunk(const Image& image, QSize size)
{
    const Rows rows(image, size);
    if (!rows.isValid()) {
        return {};
    }
    Image result = Image::uninitialized(size);
    if (result.isNull()) {
        return {};
    }
    ImageThreads::forEachRowBand(size.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            rows.row(y, result.row(y));
        }
    });
    return result;
}

} // namespace AreaShrink
