// The motion blurs' row kernels for AVX-512 with VBMI: this file alone is built for it (see
// velnor_area).
#include "Platform/Image/SmearRowsPaths.h"

#include <immintrin.h>

#include <array>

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
// from the block after it. The column weights come as the multiply-add takes them, from the
// block's tables.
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

// One block of a run: `here` and `next` the row mix at the block's lower and upper taps,
// pairs its weight pairs in the unpacks' order and zeros its bytes of weight 0.
template <bool RoundUp, bool Whole>
inline void meanOfMixBlock(__m512i here, __m512i next, const SmearRows::Block64* pairs, __mmask64 zeros,
                           const std::uint8_t* own, std::uint8_t* out, __mmask64 lanes)
{
    const __m512i bias = _mm512_set1_epi8(static_cast<char>(0x80));
    const __m512i unbias = _mm512_set1_epi16(kUnbias);
    __m512i mixed = highBytes(
        _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_load_si512(pairs[0].bytes), _mm512_unpacklo_epi8(here, next)),
                         unbias),
        _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_load_si512(pairs[1].bytes), _mm512_unpackhi_epi8(here, next)),
                         unbias));
    mixed = _mm512_mask_blend_epi8(zeros, mixed, _mm512_xor_si512(here, bias));
    const __m512i o = Whole ? _mm512_loadu_si512(own) : _mm512_maskz_loadu_epi8(lanes, own);
    __m512i mean = _mm512_avg_epu8(o, mixed);
    if (!RoundUp) {
        // (o ^ mixed) & 1 in one step.
        mean = _mm512_sub_epi8(mean, _mm512_ternarylogic_epi32(o, mixed, _mm512_set1_epi8(1), 0x28));
    }
    if (Whole) {
        _mm512_storeu_si512(out, mean);
    } else {
        _mm512_mask_storeu_epi8(out, lanes, mean);
    }
}

// The block's bytes a pixel further along: from `here` and then `after`, the block that
// follows it.
template <int Pixel>
inline __m512i nextPixel(__m512i here, __m512i after)
{
    if constexpr (Pixel == 4) {
        return _mm512_alignr_epi32(after, here, 1);
    } else {
        const __m512i along = _mm512_add_epi8(
            _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
                            40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
                            17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
            _mm512_set1_epi8(Pixel));
        return _mm512_permutex2var_epi8(here, along, after);
    }
}

// fetch ... fetchEnd are brought into the cache two lines a block, spread over the work.
template <bool RoundUp, int Pixel>
void meanOfMixRuns(const RowMix& mix, const std::uint8_t* own, const SmearRows::ShiftedBlocks& tables,
                   std::span<const ShiftedRun> runs, std::uint8_t* out, const char* fetch, const char* fetchEnd)
{
    const SmearRows::Block64* pairs = tables.pairs.data();
    const std::uint64_t* zeros = tables.zeros.data();
    for (const ShiftedRun& run : runs) {
        const int shift = run.shift;
        const int end = run.end;
        __m512i here = biasedMixAt(mix, run.begin + shift);
        int i = run.begin;
        for (; i + 64 <= end; i += 64, pairs += 2, ++zeros) {
            if (fetch < fetchEnd) {
                _mm_prefetch(fetch, _MM_HINT_T0);
                _mm_prefetch(fetch + 64, _MM_HINT_T0);
                fetch += 128;
            }
            const __m512i after = biasedMixAt(mix, i + shift + 64);
            meanOfMixBlock<RoundUp, true>(here, nextPixel<Pixel>(here, after), pairs, *zeros, own + i, out + i, 0);
            here = after;
        }
        if (i < end) {
            const __m512i after = biasedMixAt(mix, i + shift + 64);
            meanOfMixBlock<RoundUp, false>(here, nextPixel<Pixel>(here, after), pairs, *zeros, own + i, out + i,
                                           ~0ull >> (64 - (end - i)));
            pairs += 2;
            ++zeros;
        }
    }
}

// The line's taps two at a time through the byte multiply-add, as the mixes above: a pair's
// weights (each at most 255) as unsigned bytes against its rows' bytes less 128. A pair's
// sum is then at most 128 (w + w') <= 32768 from zero either way, and the sums of all
// pairs, added in wrapping 16-bit lanes, are the true sum less 128 times the weights'
// total, which `unbias` (that amount plus 128 for the rounding) puts back exactly, as the
// true rounded sum fits 16 bits. Where Light, each pair's weights sum to at most 128, and
// the rows' bytes go in as they are, unsigned, against the weights as signed bytes: a
// pair's sum is then at most 255 x 128, and `unbias` is just the rounding. An odd last tap
// is paired with itself under a weight of 0.
// Blocks of 64 bytes from i on, side by side, so each pair's weights and rows are looked up
// once for all of them.
template <int Blocks, bool Light>
inline void weightedPairSums(const std::uint8_t* const* bytes, const std::uint16_t* words, int taps, __m512i unbias,
                             int i, __m512i (&sums)[Blocks])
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
        const bool pair = t + 1 < taps;
        const std::uint8_t* second = bytes[pair ? t + 1 : t] + i;
        for (int k = 0; k < Blocks; ++k) {
            __m512i x = _mm512_loadu_si512(first + 64 * k);
            __m512i y = pair || !Light ? _mm512_loadu_si512(second + 64 * k) : _mm512_setzero_si512();
            // Each row's bytes loaded once, for both unpacks.
            __asm__("" : "+v"(x), "+v"(y));
            if constexpr (Light) {
                low[k] = _mm512_add_epi16(low[k], _mm512_maddubs_epi16(_mm512_unpacklo_epi8(x, y), w));
                high[k] = _mm512_add_epi16(high[k], _mm512_maddubs_epi16(_mm512_unpackhi_epi8(x, y), w));
            } else {
                x = _mm512_xor_si512(x, bias);
                y = _mm512_xor_si512(y, bias);
                low[k] = _mm512_add_epi16(low[k], _mm512_maddubs_epi16(w, _mm512_unpacklo_epi8(x, y)));
                high[k] = _mm512_add_epi16(high[k], _mm512_maddubs_epi16(w, _mm512_unpackhi_epi8(x, y)));
            }
        }
    }
    for (int k = 0; k < Blocks; ++k) {
        sums[k] = highBytes(low[k], high[k]);
    }
}

template <int Blocks, bool Light>
inline void weightedPairBlocks(const std::uint8_t* const* bytes, const std::uint16_t* words, int taps, __m512i unbias,
                               int i, std::uint8_t* out)
{
    __m512i sums[Blocks];
    weightedPairSums<Blocks, Light>(bytes, words, taps, unbias, i, sums);
    for (int k = 0; k < Blocks; ++k) {
        _mm512_storeu_si512(out + i + 64 * k, sums[k]);
    }
}

// Where each byte of 16 opaque words comes from among 48 colour bytes (the alphas' places
// are left to the mask kColours).
alignas(64) constexpr std::uint8_t kSpread[64] = {
    0,  1,  2,  0, 3,  4,  5,  0, 6,  7,  8,  0, 9,  10, 11, 0, 12, 13, 14, 0, 15, 16,
    17, 0,  18, 19, 20, 0, 21, 22, 23, 0, 24, 25, 26, 0, 27, 28, 29, 0, 30, 31, 32, 0,
    33, 34, 35, 0,  36, 37, 38, 0, 39, 40, 41, 0, 42, 43, 44, 0, 45, 46, 47, 0};
constexpr __mmask64 kColours = 0x7777777777777777ull;

// The colour bytes of 16 pixels from bytes `from` on of two blocks side by side, as opaque
// words.
inline __m512i opaqueWords(__m512i first, __m512i second, int from)
{
    const __m512i order = _mm512_add_epi8(_mm512_load_si512(kSpread), _mm512_set1_epi8(static_cast<char>(from)));
    return _mm512_or_si512(_mm512_maskz_permutex2var_epi8(kColours, first, order, second),
                           _mm512_set1_epi32(static_cast<int>(0xff000000u)));
}

// As opaqueWords where the 48 bytes lie in one block: the alphas come in the same permute.
inline __m512i opaqueWordsOf(__m512i block, int from)
{
    const __m512i order = _mm512_add_epi8(_mm512_load_si512(kSpread), _mm512_set1_epi8(static_cast<char>(from)));
    return _mm512_mask_permutexvar_epi8(_mm512_set1_epi32(static_cast<int>(0xff000000u)), kColours, order, block);
}

template <bool Light, bool Aligned>
int weightedOpaqueRuns(const std::uint8_t* const* bytes, const std::uint16_t* words, int taps, std::uint16_t unbias,
                       int pixels, std::uint32_t* out)
{
    const __m512i back = _mm512_set1_epi16(static_cast<short>(unbias));
    const auto put = [](std::uint32_t* to, __m512i v) {
        if constexpr (Aligned) {
            _mm512_stream_si512(reinterpret_cast<__m512i*>(to), v);
        } else {
            _mm512_storeu_si512(to, v);
        }
    };
    int x = 0;
    // 64 pixels at a time: three blocks of colour bytes, four of words.
    for (; x + 64 <= pixels; x += 64) {
        __m512i sums[3];
        weightedPairSums<3, Light>(bytes, words, taps, back, 3 * x, sums);
        put(out + x, opaqueWordsOf(sums[0], 0));
        put(out + x + 16, opaqueWords(sums[0], sums[1], 48));
        put(out + x + 32, opaqueWords(sums[1], sums[2], 32));
        put(out + x + 48, opaqueWordsOf(sums[2], 16));
    }
    return x;
}

template <bool Light>
int weightedPairRuns(const std::uint8_t* const* bytes, const std::uint16_t* words, int taps, std::uint16_t unbias,
                     int count, std::uint8_t* out)
{
    const __m512i back = _mm512_set1_epi16(static_cast<short>(unbias));
    int i = 0;
    for (; i + 128 <= count; i += 128) {
        weightedPairBlocks<2, Light>(bytes, words, taps, back, i, out);
    }
    if (i + 64 <= count) {
        weightedPairBlocks<1, Light>(bytes, words, taps, back, i, out);
        i += 64;
    }
    return i;
}

} // namespace

void shiftedBlocks(const std::uint8_t* weights, std::span<const ShiftedRun> runs, SmearRows::ShiftedBlocks& tables)
{
    std::size_t blocks = 0;
    for (const ShiftedRun& run : runs) {
        blocks += static_cast<std::size_t>((run.end - run.begin + 63) / 64);
    }
    tables.pairs.resize(2 * blocks);
    tables.zeros.resize(blocks);
    SmearRows::Block64* pairs = tables.pairs.data();
    std::uint64_t* zeros = tables.zeros.data();
    for (const ShiftedRun& run : runs) {
        for (int i = run.begin; i < run.end; i += 64, pairs += 2, ++zeros) {
            // The pairs (256 - w, w) as the unpacks interleave a block's bytes; a weight of
            // 0 has no byte 256 - w, so its pair is (0, 0) and its byte marked.
            const __mmask64 lanes = run.end - i >= 64 ? ~0ull : ~0ull >> (64 - (run.end - i));
            const __m512i w = _mm512_maskz_loadu_epi8(lanes, weights + i);
            const __m512i rest = _mm512_sub_epi8(_mm512_setzero_si512(), w);
            _mm512_store_si512(pairs[0].bytes, _mm512_unpacklo_epi8(rest, w));
            _mm512_store_si512(pairs[1].bytes, _mm512_unpackhi_epi8(rest, w));
            *zeros = _mm512_testn_epi8_mask(w, w);
        }
    }
}

void meanShiftedOfMix(const std::uint8_t* own, const std::uint8_t* a, const std::uint8_t* b, std::uint16_t w, int count,
                      const SmearRows::ShiftedBlocks& tables, std::span<const ShiftedRun> runs, std::uint8_t* out,
                      bool roundUp, int pixel, const void* fetch, int fetchBytes)
{
    const auto* from = static_cast<const char*>(fetch);
    const char* to = from + fetchBytes;
    // A whole weight on one row is half of it on each of two copies of that row.
    const bool one = w == 0 || w == 256;
    const std::uint8_t* only = w == 0 ? a : b;
    const auto pair = static_cast<short>(one ? 0x8080 : (w << 8) | (256 - w));
    const RowMix mix {one ? only : a, one ? only : b, count, _mm512_set1_epi16(pair)};
    if (pixel == 3) {
        if (roundUp) {
            meanOfMixRuns<true, 3>(mix, own, tables, runs, out, from, to);
        } else {
            meanOfMixRuns<false, 3>(mix, own, tables, runs, out, from, to);
        }
    } else if (roundUp) {
        meanOfMixRuns<true, 4>(mix, own, tables, runs, out, from, to);
    } else {
        meanOfMixRuns<false, 4>(mix, own, tables, runs, out, from, to);
    }
}

int weightedPairs(const std::uint8_t* const* bytes, const std::uint16_t* words, int taps, std::uint16_t unbias,
                  int count, std::uint8_t* out)
{
    return weightedPairRuns<false>(bytes, words, taps, unbias, count, out);
}

int weightedLightPairs(const std::uint8_t* const* bytes, const std::uint16_t* words, int taps, int count,
                       std::uint8_t* out)
{
    return weightedPairRuns<true>(bytes, words, taps, 128, count, out);
}

int weightedOpaque(const std::uint8_t* const* bytes, const std::uint16_t* words, int taps, std::uint16_t unbias,
                   bool light, int pixels, std::uint32_t* out)
{
    const bool aligned = reinterpret_cast<std::uintptr_t>(out) % 64 == 0;
    if (light) {
        return aligned ? weightedOpaqueRuns<true, true>(bytes, words, taps, unbias, pixels, out)
                       : weightedOpaqueRuns<true, false>(bytes, words, taps, unbias, pixels, out);
    }
    return aligned ? weightedOpaqueRuns<false, true>(bytes, words, taps, unbias, pixels, out)
                   : weightedOpaqueRuns<false, false>(bytes, words, taps, unbias, pixels, out);
}

namespace {

// Where byte j of the k-th block of 64 colour bytes lies in the k-th and the next block of
// words: pixel j / 3 of the 64, colour j % 3.
constexpr std::array<std::array<std::uint8_t, 64>, 3> packOrders()
{
    std::array<std::array<std::uint8_t, 64>, 3> orders{};
    for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < 64; ++j) {
            const int byte = 64 * k + j;
            orders[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] =
                static_cast<std::uint8_t>(4 * (byte / 3) + byte % 3 - 64 * k);
        }
    }
    return orders;
}

} // namespace

// Sixteen pixels at a time: one permute takes the 48 colour bytes out of 64; and before
// that 64 at a time, three permutes of two blocks each making three whole blocks of colours.
int packColours(const std::uint32_t* in, int count, std::uint8_t* out, std::uint32_t& all)
{
    alignas(64) static const std::uint8_t colours[64] = {
        0,  1,  2,  4,  5,  6,  8,  9,  10, 12, 13, 14, 16, 17, 18, 20, 21, 22, 24, 25, 26, 28,
        29, 30, 32, 33, 34, 36, 37, 38, 40, 41, 42, 44, 45, 46, 48, 49, 50, 52, 53, 54, 56, 57,
        58, 60, 61, 62, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
    const __m512i order = _mm512_load_si512(colours);
    constexpr __mmask64 kColourBytes = ~0ull >> 16;
    __m512i and_ = _mm512_set1_epi32(-1);
    int i = 0;
    alignas(64) static constexpr std::array<std::array<std::uint8_t, 64>, 3> orders = packOrders();
    const __m512i orders0 = _mm512_load_si512(orders[0].data());
    const __m512i orders1 = _mm512_load_si512(orders[1].data());
    const __m512i orders2 = _mm512_load_si512(orders[2].data());
    for (; i + 64 <= count; i += 64) {
        const __m512i p0 = _mm512_loadu_si512(in + i);
        const __m512i p1 = _mm512_loadu_si512(in + i + 16);
        const __m512i p2 = _mm512_loadu_si512(in + i + 32);
        const __m512i p3 = _mm512_loadu_si512(in + i + 48);
        and_ = _mm512_ternarylogic_epi32(and_, p0, p1, 0x80);
        and_ = _mm512_ternarylogic_epi32(and_, p2, p3, 0x80);
        _mm512_storeu_si512(out + 3 * i, _mm512_permutex2var_epi8(p0, orders0, p1));
        _mm512_storeu_si512(out + 3 * i + 64, _mm512_permutex2var_epi8(p1, orders1, p2));
        _mm512_storeu_si512(out + 3 * i + 128, _mm512_permutex2var_epi8(p2, orders2, p3));
    }
    for (; i + 16 <= count; i += 16) {
        const __m512i p = _mm512_loadu_si512(in + i);
        and_ = _mm512_and_si512(and_, p);
        _mm512_mask_storeu_epi8(out + 3 * i, kColourBytes, _mm512_permutexvar_epi8(order, p));
    }
    alignas(64) std::uint32_t words[16];
    _mm512_store_si512(words, and_);
    for (const std::uint32_t w : words) {
        all &= w;
    }
    return i;
}

int unpackOpaque(const std::uint8_t* in, int count, std::uint32_t* out)
{
    const __m512i order = _mm512_load_si512(kSpread);
    const __m512i alpha = _mm512_set1_epi32(static_cast<int>(0xff000000u));
    constexpr __mmask64 kColourBytes = ~0ull >> 16;
    int i = 0;
    if (reinterpret_cast<std::uintptr_t>(out) % 64 == 0) {
        for (; i + 16 <= count; i += 16) {
            const __m512i p = _mm512_maskz_loadu_epi8(kColourBytes, in + 3 * i);
            _mm512_stream_si512(reinterpret_cast<__m512i*>(out + i), _mm512_mask_permutexvar_epi8(alpha, kColours, order, p));
        }
        return i;
    }
    for (; i + 16 <= count; i += 16) {
        const __m512i p = _mm512_maskz_loadu_epi8(kColourBytes, in + 3 * i);
        _mm512_storeu_si512(out + i, _mm512_mask_permutexvar_epi8(alpha, kColours, order, p));
    }
    return i;
}

} // namespace SmearRowsAvx512Vbmi
