// The blends' kernels for AVX2: this file alone is built for it (see velnor_area).
#include "Platform/Image/BlendRowsPaths.h"

#include "Platform/Image/BlendRowsLoops.h"

#include <immintrin.h>

namespace BlendRowsAvx2 {
namespace {

using Pixel = std::uint32_t;

// Highlights summed channel by channel (sums[4 x + k] is byte k of pixel x, as stored).
// An opaque pixel's highlight of a byte c is ((10 c - 1785)+ * 683 + 1024) >> 11, its
// alpha byte staying 255; that is (u * 10928 + 2^14) >> 15, one rounding multiply of
// 16-bit lanes.
__m256i opaqueHighlightLanes(__m256i c)
{
    // 10 c stays below 2^15, so (10 c - 1785)+ is one saturating subtraction.
    const __m256i u = _mm256_subs_epu16(_mm256_mullo_epi16(c, _mm256_set1_epi16(10)), _mm256_set1_epi16(1785));
    return _mm256_mulhrs_epi16(u, _mm256_set1_epi16(10928));
}

std::uint16_t opaqueHighlight(std::uint32_t c)
{
    const int v = 10 * static_cast<int>(c) - 1785;
    const int u = v > 0 ? v : 0;
    return static_cast<std::uint16_t>((u * 683 + 1024) >> 11);
}

// The highlights of 16 bytes (in 16-bit lanes) added to 16 sums, or set there when first.
void addHighlightLanes(__m256i bytes, std::uint16_t* sums, bool first)
{
    __m256i v = opaqueHighlightLanes(bytes);
    auto* at = reinterpret_cast<__m256i*>(sums);
    if (!first) {
        v = _mm256_add_epi16(v, _mm256_loadu_si256(at));
    }
    _mm256_storeu_si256(at, v);
}

// A row mixed from two in 16-bit lanes (the low and high halves of each 128-bit lane's
// bytes, as unpacking takes them): floor((lower (256 - w) + upper w + 128) / 256). Where w
// is even that is one multiply-add of byte pairs, (lower a + upper b) with a + b = 256 / k,
// both below 128, then a rounding multiply by 128 k: k = 4 where w is a multiple of four (0
// and 256 too), else 2. Odd weights take the difference (upper - lower) 2^7 times w,
// rounded, added to lower.
class RowMixLanes {
public:
    explicit RowMixLanes(std::uint32_t w)
    {
        bytePairs_ = w % 2 == 0 && w <= 256;
        const std::uint32_t k = w % 4 == 0 ? 4 : 2;
        const auto a = static_cast<std::uint16_t>((256 - w) / k);
        const auto b = static_cast<std::uint16_t>(w / k);
        pair_ = _mm256_set1_epi16(static_cast<short>(a | (b << 8)));
        scale_ = _mm256_set1_epi16(static_cast<short>(128 * k));
        weight_ = _mm256_set1_epi16(static_cast<short>(w));
    }

    void lanes(__m256i lower, __m256i upper, __m256i& low, __m256i& up) const
    {
        if (bytePairs_) {
            low = _mm256_mulhrs_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(lower, upper), pair_), scale_);
            up = _mm256_mulhrs_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(lower, upper), pair_), scale_);
            return;
        }
        const __m256i zero = _mm256_setzero_si256();
        const auto mixed = [&](__m256i a, __m256i b) {
            const __m256i difference = _mm256_slli_epi16(_mm256_sub_epi16(b, a), 7);
            return _mm256_add_epi16(a, _mm256_mulhrs_epi16(difference, weight_));
        };
        low = mixed(_mm256_unpacklo_epi8(lower, zero), _mm256_unpacklo_epi8(upper, zero));
        up = mixed(_mm256_unpackhi_epi8(lower, zero), _mm256_unpackhi_epi8(upper, zero));
    }

private:
    bool bytePairs_ = false;
    __m256i pair_;
    __m256i scale_;
    __m256i weight_;
};

bool opaqueCanvas(__m256i b)
{
    return _mm256_testc_si256(b, _mm256_set1_epi32(static_cast<int>(0xff000000u))) != 0;
}

// The grain's noise mixed from its two rows in 16-bit lanes: at a quarter or three
// quarters (w 64 or 192), two byte averages with the nearer row, as
// BlendRowsLoops::grainNoise; otherwise RowMixLanes.
class GrainNoiseLanes {
public:
    explicit GrainNoiseLanes(std::uint32_t w) : mix_(w), averages_(w == 64 || w == 192), nearUpper_(w == 192) {}

    void lanes(__m256i lower, __m256i upper, __m256i& low, __m256i& up) const
    {
        if (averages_) {
            const __m256i s = _mm256_avg_epu8(nearUpper_ ? upper : lower, _mm256_avg_epu8(lower, upper));
            low = _mm256_unpacklo_epi8(s, _mm256_setzero_si256());
            up = _mm256_unpackhi_epi8(s, _mm256_setzero_si256());
            return;
        }
        mix_.lanes(lower, upper, low, up);
    }

private:
    RowMixLanes mix_;
    bool averages_;
    bool nearUpper_;
};

template <bool WithHighlights>
int grainBlocksOf(const Pixel* in, const Pixel* lower, const Pixel* upper, std::uint32_t w, Pixel* out, int count,
                  std::uint16_t* sums, bool first)
{
    const GrainNoiseLanes mix(w);
    const __m256i ones = _mm256_set1_epi32(-1);
    const __m256i grey = _mm256_set1_epi16(128);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
        if (!opaqueCanvas(b)) {
            break;
        }
        __m256i sLow, sUp;
        mix.lanes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + x)),
                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + x)), sLow, sUp);
        const __m256i eLow = _mm256_sub_epi16(sLow, grey);
        const __m256i eUp = _mm256_sub_epi16(sUp, grey);
        // m 257 (m = min(b, 255 - b) below 128) is m unpacked with itself.
        const __m256i m = _mm256_min_epu8(b, _mm256_xor_si256(b, ones));
        const __m256i tLow = _mm256_mulhrs_epi16(_mm256_unpacklo_epi8(m, m), eLow);
        const __m256i tUp = _mm256_mulhrs_epi16(_mm256_unpackhi_epi8(m, m), eUp);
        const __m256i r = _mm256_add_epi8(b, _mm256_packs_epi16(tLow, tUp));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), r);
        if constexpr (WithHighlights) {
            addHighlightLanes(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(r)), sums + 4 * x, first);
            addHighlightLanes(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(r, 1)), sums + 4 * x + 16, first);
        }
    }
    return x;
}

} // namespace

bool isOpaqueRow(const std::uint32_t* row, int count)
{
    return BlendRowsLoops::isOpaqueRow(row, count);
}

void addOpaqueHighlights(const std::uint8_t* bytes, int count, bool first, std::uint16_t* sums)
{
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        addHighlightLanes(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i))), sums + i,
                          first);
    }
    for (; i < count; ++i) {
        const std::uint16_t v = opaqueHighlight(bytes[i]);
        sums[i] = static_cast<std::uint16_t>(first ? v : sums[i] + v);
    }
}

int grainBlocks(const Pixel* in, const Pixel* lower, const Pixel* upper, std::uint32_t w, Pixel* out, int count,
                std::uint16_t* sums, bool first)
{
    return sums != nullptr ? grainBlocksOf<true>(in, lower, upper, w, out, count, sums, first)
                           : grainBlocksOf<false>(in, lower, upper, w, out, count, nullptr, first);
}

// b + round(s floor(128.5 (255 - b)) / 2^15): 128.5 (255 - b) is 255 - b unpacked with
// itself, halved.
int screenBlocks(const Pixel* in, const Pixel* lower, const Pixel* upper, std::uint32_t w, Pixel* out, int count)
{
    const RowMixLanes mix(w);
    const __m256i ones = _mm256_set1_epi32(-1);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
        if (!opaqueCanvas(b)) {
            break;
        }
        __m256i sLow, sUp;
        mix.lanes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + x)),
                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + x)), sLow, sUp);
        const __m256i rest = _mm256_xor_si256(b, ones);
        const __m256i tLow = _mm256_mulhrs_epi16(sLow, _mm256_srli_epi16(_mm256_unpacklo_epi8(rest, rest), 1));
        const __m256i tUp = _mm256_mulhrs_epi16(sUp, _mm256_srli_epi16(_mm256_unpackhi_epi8(rest, rest), 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_add_epi8(b, _mm256_packus_epi16(tLow, tUp)));
    }
    return x;
}

} // namespace BlendRowsAvx2
