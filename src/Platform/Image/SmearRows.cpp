#include "Platform/Image/SmearRows.h"

#include "Support/ProcessorFeatures.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace SmearRows {

// The vector kernels weigh two bytes at once with the byte multiply-add: unsigned weights
// (256 - w, w) against the bytes less 128 as signed ones. A sum is then
// a (256 - w) + b w - 32768, which 16 signed bits hold exactly, and adding
// 32768 + 128 in wrapping 16-bit lanes gives back the rounded sum of the plain formula.
// The multiply-add and the pack both work within 128-bit lanes, so bytes interleaved by
// the unpacks come back in order. A weight of 0 has no unsigned byte 256 - w and is left
// to the caller or masked.

namespace {

constexpr short kUnbias = static_cast<short>(32768 + 128);

// GCC 12's AVX-512 headers start some results from an undefined register, which it then
// warns about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

__attribute__((target("avx512f,avx512bw"))) int mixRowsAvx512(const std::uint8_t* a, const std::uint8_t* b,
                                                              std::uint16_t w, std::uint8_t* out, int count)
{
    const __m512i weights = _mm512_set1_epi16(static_cast<short>((w << 8) | (256 - w)));
    const __m512i bias = _mm512_set1_epi8(static_cast<char>(0x80));
    const __m512i unbias = _mm512_set1_epi16(kUnbias);
    int i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i x = _mm512_xor_si512(_mm512_loadu_si512(a + i), bias);
        const __m512i y = _mm512_xor_si512(_mm512_loadu_si512(b + i), bias);
        const __m512i low = _mm512_add_epi16(_mm512_maddubs_epi16(weights, _mm512_unpacklo_epi8(x, y)), unbias);
        const __m512i high = _mm512_add_epi16(_mm512_maddubs_epi16(weights, _mm512_unpackhi_epi8(x, y)), unbias);
        _mm512_storeu_si512(out + i, _mm512_packus_epi16(_mm512_srli_epi16(low, 8), _mm512_srli_epi16(high, 8)));
    }
    return i;
}

template <bool Whole>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i loadLanes(const std::uint8_t* p, __mmask64 lanes)
{
    return Whole ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi8(lanes, p);
}

// Up to 64 bytes of a run from i on: all of them where Whole, else those of `lanes`, the
// others neither read nor written.
template <bool Whole>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void meanBlockAvx512(
    const std::uint8_t* own, const std::uint8_t* row, const std::uint8_t* weights, std::uint8_t* out, __mmask64 lanes,
    bool roundUp)
{
    const __m512i bias = _mm512_set1_epi8(static_cast<char>(0x80));
    const __m512i unbias = _mm512_set1_epi16(kUnbias);
    const __m512i w = loadLanes<Whole>(weights, lanes);
    const __m512i rest = _mm512_sub_epi8(_mm512_setzero_si512(), w);  // 256 - w
    const __m512i here = loadLanes<Whole>(row, lanes);
    const __m512i x = _mm512_xor_si512(here, bias);
    const __m512i y = _mm512_xor_si512(loadLanes<Whole>(row + 4, lanes), bias);
    const __m512i low =
        _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_unpacklo_epi8(rest, w), _mm512_unpacklo_epi8(x, y)), unbias);
    const __m512i high =
        _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_unpackhi_epi8(rest, w), _mm512_unpackhi_epi8(x, y)), unbias);
    __m512i mixed = _mm512_packus_epi16(_mm512_srli_epi16(low, 8), _mm512_srli_epi16(high, 8));
    mixed = _mm512_mask_blend_epi8(_mm512_testn_epi8_mask(w, w), mixed, here);
    const __m512i o = loadLanes<Whole>(own, lanes);
    __m512i mean = _mm512_avg_epu8(o, mixed);
    if (!roundUp) {
        mean = _mm512_sub_epi8(mean, _mm512_and_si512(_mm512_xor_si512(o, mixed), _mm512_set1_epi8(1)));
    }
    if (Whole) {
        _mm512_storeu_si512(out, mean);
    } else {
        _mm512_mask_storeu_epi8(out, lanes, mean);
    }
}

// Every run in one call: the runs of a zoomed row are short, and each ends in a masked
// block rather than a narrower loop.
__attribute__((target("avx512f,avx512bw"))) void meanShiftedAvx512(const std::uint8_t* own, const std::uint8_t* row,
                                                                   const std::uint8_t* weights,
                                                                   std::span<const ShiftedRun> runs, std::uint8_t* out,
                                                                   bool roundUp)
{
    for (const ShiftedRun& run : runs) {
        const std::uint8_t* from = row + run.shift;
        int i = run.begin;
        for (; i + 64 <= run.end; i += 64) {
            meanBlockAvx512<true>(own + i, from + i, weights + i, out + i, 0, roundUp);
        }
        if (i < run.end) {
            const __mmask64 lanes = ~0ull >> (64 - (run.end - i));
            meanBlockAvx512<false>(own + i, from + i, weights + i, out + i, lanes, roundUp);
        }
    }
}

// With VBMI a block's rounded sums become bytes in one permute: the high byte of each 16-bit
// sum, in the order the unpacks took them apart.
#define VELNOR_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

VELNOR_VBMI inline __m512i highBytes(__m512i low, __m512i high)
{
    alignas(64) static const std::uint8_t order[64] = {
        1,  3,  5,  7,  9,  11, 13, 15, 65,  67,  69,  71,  73,  75,  77,  79,
        17, 19, 21, 23, 25, 27, 29, 31, 81,  83,  85,  87,  89,  91,  93,  95,
        33, 35, 37, 39, 41, 43, 45, 47, 97,  99,  101, 103, 105, 107, 109, 111,
        49, 51, 53, 55, 57, 59, 61, 63, 113, 115, 117, 119, 121, 123, 125, 127};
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
VELNOR_VBMI inline __m512i biasedMixAt(const RowMix& mix, int p)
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
VELNOR_VBMI inline void meanOfMixBlock(__m512i here, __m512i next, const std::uint8_t* weights,
                                      const std::uint8_t* own, std::uint8_t* out, __mmask64 lanes)
{
    const __m512i bias = _mm512_set1_epi8(static_cast<char>(0x80));
    const __m512i unbias = _mm512_set1_epi16(kUnbias);
    const __m512i v = Whole ? _mm512_loadu_si512(weights) : _mm512_maskz_loadu_epi8(lanes, weights);
    const __m512i rest = _mm512_sub_epi8(_mm512_setzero_si512(), v);  // 256 - v
    __m512i mixed = highBytes(
        _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_unpacklo_epi8(rest, v), _mm512_unpacklo_epi8(here, next)), unbias),
        _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_unpackhi_epi8(rest, v), _mm512_unpackhi_epi8(here, next)), unbias));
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
VELNOR_VBMI void meanOfMixRuns(const RowMix& mix, const std::uint8_t* own, const std::uint8_t* weights,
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

VELNOR_VBMI void meanShiftedOfMixVbmi(const std::uint8_t* own, const std::uint8_t* a, const std::uint8_t* b,
                                     std::uint16_t w, int count, const std::uint8_t* weights,
                                     std::span<const ShiftedRun> runs, std::uint8_t* out, bool roundUp)
{
    // A whole weight on one row is half of it on each of two copies of that row.
    const bool one = w == 0 || w == 256;
    const std::uint8_t* only = w == 0 ? a : b;
    const auto pair = static_cast<short>(one ? 0x8080 : (w << 8) | (256 - w));
    const RowMix mix{one ? only : a, one ? only : b, count, _mm512_set1_epi16(pair)};
    if (roundUp) {
        meanOfMixRuns<true>(mix, own, weights, runs, out);
    } else {
        meanOfMixRuns<false>(mix, own, weights, runs, out);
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
VELNOR_VBMI inline void weightedPairBlocks(const std::uint8_t* const* bytes, const std::uint16_t* words, int taps,
                                          __m512i unbias, int i, std::uint8_t* out)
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

VELNOR_VBMI int weightedPairsVbmi(const std::uint8_t* const* bytes, const std::uint16_t* words, int taps,
                                 std::uint16_t unbias, int count, std::uint8_t* out)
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

#undef VELNOR_VBMI

#pragma GCC diagnostic pop

__attribute__((target("avx2"))) inline __m256i load(const std::uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) int mixRowsAvx2(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t w,
                                                std::uint8_t* out, int begin, int count)
{
    const __m256i weights = _mm256_set1_epi16(static_cast<short>((w << 8) | (256 - w)));
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i unbias = _mm256_set1_epi16(kUnbias);
    int i = begin;
    for (; i + 32 <= count; i += 32) {
        const __m256i x = _mm256_xor_si256(load(a + i), bias);
        const __m256i y = _mm256_xor_si256(load(b + i), bias);
        const __m256i low = _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpacklo_epi8(x, y)), unbias);
        const __m256i high = _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpackhi_epi8(x, y)), unbias);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_packus_epi16(_mm256_srli_epi16(low, 8), _mm256_srli_epi16(high, 8)));
    }
    return i;
}

__attribute__((target("avx2"))) int meanShiftedAvx2(const std::uint8_t* own, const std::uint8_t* row,
                                                    const std::uint8_t* weights, std::uint8_t* out, int begin,
                                                    int count, bool roundUp)
{
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i unbias = _mm256_set1_epi16(kUnbias);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi8(1);
    int i = begin;
    for (; i + 32 <= count; i += 32) {
        const __m256i w = load(weights + i);
        const __m256i rest = _mm256_sub_epi8(zero, w);
        const __m256i here = load(row + i);
        const __m256i x = _mm256_xor_si256(here, bias);
        const __m256i y = _mm256_xor_si256(load(row + i + 4), bias);
        const __m256i low = _mm256_add_epi16(
            _mm256_maddubs_epi16(_mm256_unpacklo_epi8(rest, w), _mm256_unpacklo_epi8(x, y)), unbias);
        const __m256i high = _mm256_add_epi16(
            _mm256_maddubs_epi16(_mm256_unpackhi_epi8(rest, w), _mm256_unpackhi_epi8(x, y)), unbias);
        __m256i mixed = _mm256_packus_epi16(_mm256_srli_epi16(low, 8), _mm256_srli_epi16(high, 8));
        mixed = _mm256_blendv_epi8(mixed, here, _mm256_cmpeq_epi8(w, zero));
        const __m256i o = load(own + i);
        __m256i mean = _mm256_avg_epu8(o, mixed);
        if (!roundUp) {
            mean = _mm256_sub_epi8(mean, _mm256_and_si256(_mm256_xor_si256(o, mixed), one));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), mean);
    }
    return i;
}

} // namespace

void mixRows(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t w, std::uint8_t* out, int count)
{
    if (w == 0 || w == 256) {
        std::memcpy(out, w == 0 ? a : b, static_cast<std::size_t>(count));
        return;
    }
    int i = 0;
    if (ProcessorFeatures::hasAvx512()) {
        i = mixRowsAvx512(a, b, w, out, count);
    }
    if (ProcessorFeatures::hasAvx2()) {
        i = mixRowsAvx2(a, b, w, out, i, count);
    }
    const auto v = static_cast<std::uint16_t>(256 - w);
    for (; i < count; ++i) {
        const auto sum = static_cast<std::uint16_t>(a[i] * v + b[i] * w + 128);
        out[i] = static_cast<std::uint8_t>(sum >> 8);
    }
}

void meanShifted(const std::uint8_t* own, const std::uint8_t* row, const std::uint8_t* weights,
                 std::span<const ShiftedRun> runs, std::uint8_t* out, bool roundUp)
{
    if (ProcessorFeatures::hasAvx512()) {
        meanShiftedAvx512(own, row, weights, runs, out, roundUp);
        return;
    }
    const bool avx2 = ProcessorFeatures::hasAvx2();
    const unsigned up = roundUp ? 1 : 0;
    for (const ShiftedRun& run : runs) {
        const std::uint8_t* from = row + run.shift;
        int i = avx2 ? meanShiftedAvx2(own, from, weights, out, run.begin, run.end, roundUp) : run.begin;
        for (; i < run.end; ++i) {
            const unsigned w = weights[i];
            const unsigned sum = from[i] * (256 - w) + from[i + 4] * w + 128;
            out[i] = static_cast<std::uint8_t>((own[i] + (sum >> 8) + up) >> 1);
        }
    }
}

void meanShiftedOfMix(const std::uint8_t* own, const std::uint8_t* a, const std::uint8_t* b, std::uint16_t w, int count,
                      const std::uint8_t* weights, std::span<const ShiftedRun> runs, std::uint8_t* out, bool roundUp)
{
    if (ProcessorFeatures::hasAvx512Vbmi()) {
        meanShiftedOfMixVbmi(own, a, b, w, count, weights, runs, out, roundUp);
        return;
    }
    thread_local std::vector<std::uint8_t> mixed;
    mixed.resize(static_cast<std::size_t>(count + 4));
    mixRows(a, b, w, mixed.data(), count);
    // The pixel past the end, read under a weight of 0, repeats the last one.
    std::memcpy(mixed.data() + count, mixed.data() + count - 4, 4);
    meanShifted(own, mixed.data(), weights, runs, out, roundUp);
}

namespace {

// The sums of each block of bytes stay in vector registers across the taps. Each sum is
// at most 255 x 256 + 128, so 16 bits hold it.
__attribute__((target("avx2"))) int weightedBytesAvx2(const std::uint8_t* const* bytes, const std::uint16_t* weights,
                                                      int taps, int begin, int count, std::uint8_t* out)
{
    const __m256i half = _mm256_set1_epi16(128);
    int i = begin;
    for (; i + 32 <= count; i += 32) {
        __m256i low = half;
        __m256i high = half;
        for (int t = 0; t < taps; ++t) {
            const __m256i w = _mm256_set1_epi16(static_cast<short>(weights[t]));
            const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes[t] + i));
            low = _mm256_add_epi16(low, _mm256_mullo_epi16(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(in)), w));
            high = _mm256_add_epi16(high, _mm256_mullo_epi16(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(in, 1)), w));
        }
        // The pack works within 128-bit halves: put the quarters back in order.
        const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(low, 8), _mm256_srli_epi16(high, 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(packed, 0xd8));
    }
    return i;
}

// Twice the bytes at a time where AVX-512 is at hand. (GCC 12's AVX-512 headers start
// some results from an undefined register, which it then warns about.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f,avx512bw"))) int weightedBytesAvx512(const std::uint8_t* const* bytes,
                                                                    const std::uint16_t* weights, int taps, int count,
                                                                    std::uint8_t* out)
{
    const __m512i half = _mm512_set1_epi16(128);
    int i = 0;
    for (; i + 64 <= count; i += 64) {
        __m512i low = half;
        __m512i high = half;
        for (int t = 0; t < taps; ++t) {
            const __m512i w = _mm512_set1_epi16(static_cast<short>(weights[t]));
            const std::uint8_t* in = bytes[t] + i;
            low = _mm512_add_epi16(low, _mm512_mullo_epi16(_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in))), w));
            high = _mm512_add_epi16(high, _mm512_mullo_epi16(_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32))), w));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm512_cvtepi16_epi8(_mm512_srli_epi16(low, 8)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 32), _mm512_cvtepi16_epi8(_mm512_srli_epi16(high, 8)));
    }
    return i;
}
#pragma GCC diagnostic pop

} // namespace

void weightedBytes(const std::uint8_t* const* bytes, const std::uint16_t* weights, int taps, int count,
                   std::uint8_t* out)
{
    int i = 0;
    // A weight of 256, the others 0, has no byte: the kernels below take that one.
    if (ProcessorFeatures::hasAvx512Vbmi() && std::all_of(weights, weights + taps, [](std::uint16_t w) { return w < 256; })) {
        thread_local std::vector<std::uint16_t> words;
        words.resize(static_cast<std::size_t>((taps + 1) / 2));
        unsigned total = 0;
        for (int t = 0; t < taps; ++t) {
            total += weights[t];
        }
        for (int t = 0; t < taps; t += 2) {
            words[static_cast<std::size_t>(t / 2)] =
                static_cast<std::uint16_t>(weights[t] | (t + 1 < taps ? weights[t + 1] << 8 : 0));
        }
        i = weightedPairsVbmi(bytes, words.data(), taps, static_cast<std::uint16_t>(128 * total + 128), count, out);
    } else if (ProcessorFeatures::hasAvx512()) {
        i = weightedBytesAvx512(bytes, weights, taps, count, out);
    }
    if (ProcessorFeatures::hasAvx2()) {
        i = weightedBytesAvx2(bytes, weights, taps, i, count, out);
    }
    for (; i < count; ++i) {
        std::uint32_t sum = 128;
        for (int t = 0; t < taps; ++t) {
            sum += static_cast<std::uint32_t>(weights[t]) * bytes[t][i];
        }
        out[i] = static_cast<std::uint8_t>(sum >> 8);
    }
}

} // namespace SmearRows
