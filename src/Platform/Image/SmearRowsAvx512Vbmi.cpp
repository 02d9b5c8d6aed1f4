// The motion blurs' row kernels for AVX-512 with VBMI: this file alone is built for it (see
// velnor_area).
#include "Platform/Image/SmearRowsPaths.h"

#include <immintrin.h>

// GCC 12's AVX-512 headers start some results from an undefined register, which it then
// warns about.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace SmearRowsAvx512Vbmi {

using SmearRows::ShiftedRun;
using SmearRowsKernels::kUnbias;

namespace {

// With VBMI a block's rounded sums become bytes in one permute: the high byte of each 16-bit
// sum, in the order the unpacks took them apart.
inline __m512i highBytes(__m512i low, __m512i high)
{
    alignas(64) static const std::uint8_t order[64] = {
        1,   3,   5,   7,   9,  11, 13, 15, 65, 67, 69, 71, 73,  75,  77,  79,  17,  19,  21,  23, 25,  27,
        29,  31,  81,  83,  85, 87, 89, 91, 93, 95, 33, 35, 37,  39,  41,  43,  45,  47,  97,  99, 101, 103,
        105, 107, 109, 111, 49, 51, 53, 55, 57, 59, 61, 63, 113, 115, 117, 119, 121, 123, 125, 127};
    return _mm512_permutex2var_epi8(low, _mm512_load_si512(order), high);
}

// The zoom row with its row mix fused in: the two source rows are mixed a block at a time
// as the runs read them, into registers, never stored. A block of the mix is kept less 128
// (as signed bytes), which is what the column mix takes, and its next pixel's bytes come
// from the block after it.
struct RowMix {
    const std::uint8_t* a;
    const std::uint8_t* b;
    int count;
    __m512i weights;
};

// Bytes p ... p + 63 of the row mix, less 128; those past the row's end are read only by
// weights of 0, which keep the pixel itself.
inline __m512i biasedMixAt(const RowMix& mix, int p)
{
    const __m512i bias = _mm512_set1_epi8(static_cast<char>(0x80));
    __m512i x;
    __m512i y;
    if (p + 64 <= mix.count) {
        x = _mm512_loadu_si512(mix.a + p);
        y = _mm512_loadu_si512(mix.b + p);
    } else {
        const __mmask64 lanes = p < mix.count ? ~0ull >> (64 - (mix.count - p)) : 0;
        x = _mm512_maskz_loadu_epi8(lanes, mix.a + p);
        y = _mm512_maskz_loadu_epi8(lanes, mix.b + p);
    }
    x = _mm512_xor_si512(x, bias);
    y = _mm512_xor_si512(y, bias);
    // The signed sum plus 128 has the rounded mix less 128 in its high byte.
    const __m512i half = _mm512_set1_epi16(128);
    return highBytes(_mm512_add_epi16(_mm512_maddubs_epi16(mix.weights, _mm512_unpacklo_epi8(x, y)), half),
                     _mm512_add_epi16(_mm512_maddubs_epi16(mix.weights, _mm512_unpackhi_epi8(x, y)), half));
}

// One block of a run: `here` and `next` the row mix at the block's lower and upper taps.
template <bool RoundUp, bool Whole>
inline void meanOfMixBlock(__m512i here, __m512i next, const std::uint8_t* weights, const std::uint8_t* own,
                           std::uint8_t* out, __mmask64 lanes)
{
    const __m512i bias = _mm512_set1_epi8(static_cast<char>(0x80));
    const __m512i unbias = _mm512_set1_epi16(kUnbias);
    const __m512i v = Whole ? _mm512_loadu_si512(weights) : _mm512_maskz_loadu_epi8(lanes, weights);
    const __m512i rest = _mm512_sub_epi8(_mm512_setzero_si512(), v); // 256 - v
    __m512i mixed = highBytes(
        _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_unpacklo_epi8(rest, v), _mm512_unpacklo_epi8(here, next)), unbias),
        _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_unpackhi_epi8(rest, v), _mm512_unpackhi_epi8(here, next)),
                         unbias));
    mixed = _mm512_mask_blend_epi8(_mm512_testn_epi8_mask(v, v), mixed, _mm512_xor_si512(here, bias));
    const __m512i o = Whole ? _mm512_loadu_si512(own) : _mm512_maskz_loadu_epi8(lanes, own);
    __m512i mean = _mm512_avg_epu8(o, mixed);
    if (!RoundUp) {
        mean = _mm512_sub_epi8(mean, _mm512_and_si512(_mm512_xor_si512(o, mixed), _mm512_set1_epi8(1)));
    }
    if (Whole) {
        _mm512_storeu_si512(out, mean);
    } else {
        _mm512_mask_storeu_epi8(out, lanes, mean);
    }
}

template <bool RoundUp>
void meanOfMixRuns(const RowMix& mix, const std::uint8_t* own, const std::uint8_t* weights,
                   std::span<const ShiftedRun> runs, std::uint8_t* out)
{
    for (const ShiftedRun& run : runs) {
        const int shift = run.shift;
        const int end = run.end;
        __m512i here = biasedMixAt(mix, run.begin + shift);
        int i = run.begin;
        for (; i + 64 <= end; i += 64) {
            const __m512i after = biasedMixAt(mix, i + shift + 64);
            meanOfMixBlock<RoundUp, true>(here, _mm512_alignr_epi32(after, here, 1), weights + i, own + i, out + i, 0);
            here = after;
        }
        if (i < end) {
            const __m512i after = biasedMixAt(mix, i + shift + 64);
            meanOfMixBlock<RoundUp, false>(here, _mm512_alignr_epi32(after, here, 1), weights + i, own + i, out + i,
                                           ~0ull >> (64 - (end - i)));
        }
    }
}

// The line's taps two at a time through the byte multiply-add, as the mixes above: a pair's
// weights (each at most 255) as unsigned bytes against its rows' bytes less 128. A pair's
// sum is then at most 128 (w + w') <= 32768 from zero either way, and the sums of all
// pairs, added in wrapping 16-bit lanes, are the true sum less 128 times the weights'
// total, which `unbias` (that amount plus 128 for the rounding) puts back exactly, as the
// true rounded sum fits 16 bits. An odd last tap is paired with itself under a weight of 0.
// Blocks of 64 bytes from i on, side by side, so each pair's weights and rows are looked up
// once for all of them.
template <int Blocks>
inline void weightedPairBlocks(const std::uint8_t* const* bytes, const std::uint16_t* words, int taps, __m512i unbias,
                               int i, std::uint8_t* out)
{
    const __m512i bias = _mm512_set1_epi8(static_cast<char>(0x80));
    __m512i low[Blocks];
    __m512i high[Blocks];
    for (int k = 0; k < Blocks; ++k) {
        low[k] = unbias;
        high[k] = unbias;
    }
    for (int t = 0; t < taps; t += 2) {
        const __m512i w = _mm512_set1_epi16(static_cast<short>(words[t / 2]));
        const std::uint8_t* first = bytes[t] + i;
        const std::uint8_t* second = bytes[t + 1 < taps ? t + 1 : t] + i;
        for (int k = 0; k < Blocks; ++k) {
            const __m512i x = _mm512_xor_si512(_mm512_loadu_si512(first + 64 * k), bias);
            const __m512i y = _mm512_xor_si512(_mm512_loadu_si512(second + 64 * k), bias);
            low[k] = _mm512_add_epi16(low[k], _mm512_maddubs_epi16(w, _mm512_unpacklo_epi8(x, y)));
            high[k] = _mm512_add_epi16(high[k], _mm512_maddubs_epi16(w, _mm512_unpackhi_epi8(x, y)));
        }
    }
    for (int k = 0; k < Blocks; ++k) {
        _mm512_storeu_si512(out + i + 64 * k, highBytes(low[k], high[k]));
    }
}

} // namespace

void meanShiftedOfMix(const std::uint8_t* own, const std::uint8_t* a, const std::uint8_t* b, std::uint16_t w, int count,
                      const std::uint8_t* weights, std::span<const ShiftedRun> runs, std::uint8_t* out, bool roundUp)
{
    // A whole weight on one row is half of it on each of two copies of that row.
    const bool one = w == 0 || w == 256;
    const std::uint8_t* only = w == 0 ? a : b;
    const auto pair = static_cast<short>(one ? 0x8080 : (w << 8) | (256 - w));
    const RowMix mix {one ? only : a, one ? only : b, count, _mm512_set1_epi16(pair)};
    if (roundUp) {
        meanOfMixRuns<true>(mix, own, weights, runs, out);
    } else {
        meanOfMixRuns<false>(mix, own, weights, runs, out);
    }
}

int weightedPairs(const std::uint8_t* const* bytes, const std::uint16_t* words, int taps, std::uint16_t unbias,
                  int count, std::uint8_t* out)
{
    const __m512i back = _mm512_set1_epi16(static_cast<short>(unbias));
    int i = 0;
    for (; i + 128 <= count; i += 128) {
        weightedPairBlocks<2>(bytes, words, taps, back, i, out);
    }
    if (i + 64 <= count) {
        weightedPairBlocks<1>(bytes, words, taps, back, i, out);
        i += 64;
    }
    return i;
}

} // namespace SmearRowsAvx512Vbmi
