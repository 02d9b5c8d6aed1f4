// The blur's kernel for AVX-512 with VNNI: this file alone is built for it (see
// velnor_area).
#include "Platform/Image/BlurPaths.h"

#include <immintrin.h>

#include <algorithm>
#include <utility>

// GCC 12's AVX-512 headers start some results from an undefined register, which it then
// warns about.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace BlurAvx512Vnni {

using BlurKernels::kRowsAtOnce;

// The most fours of taps across takes: 37 taps, a deviation of 6.
constexpr int kMaxFours = 10;
// The most reach downRowsAtOnce unrolls: a deviation of 6.
constexpr int kMaxReach = 18;
// Blocks of 16 pixels made from one laying out of the row, and the entries that takes.
constexpr int kChunkBlocks = 16;
constexpr int kChunkEntries = (4 * kChunkBlocks + kMaxFours - 1 + 3) & ~3;

namespace {

// Blocks b, b + 1 ... (Blocks of them) of 16 pixels from the phases across lays out, with
// Fours fours of weights, all unrolled so the sums stay in registers. Lane L of phase s
// holds pixel 16 b + 4 L + s, channel by channel: the packs put pixels 4 L and 4 L + 1, and
// 4 L + 2 and 4 L + 3, side by side within each 128-bit lane; the permutes put the lanes in
// order. Sums reach 255 x 256 at most.
template <int Fours, int Blocks>
inline void filteredAt(const std::uint32_t* phases, int entries, const __m512i* weightFours, int b,
                       std::uint16_t* out)
{
    __m512i sums[Blocks][4];
    for (int n = 0; n < Blocks; ++n) {
        for (int s = 0; s < 4; ++s) {
            sums[n][s] = _mm512_set1_epi32(128 * 256);
        }
    }
#pragma GCC unroll 16
    for (int k = 0; k < Fours; ++k) {
        for (int n = 0; n < Blocks; ++n) {
            const std::uint32_t* at = phases + 16 * (b + n) + 4 * k;
            for (int s = 0; s < 4; ++s) {
                sums[n][s] = _mm512_dpbusd_epi32(sums[n][s], weightFours[k], _mm512_loadu_si512(at + 4 * s * entries));
            }
        }
    }
    const __m512i firstHalf = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i secondHalf = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    for (int n = 0; n < Blocks; ++n) {
        const __m512i pixels01 = _mm512_packus_epi32(sums[n][0], sums[n][1]);
        const __m512i pixels23 = _mm512_packus_epi32(sums[n][2], sums[n][3]);
        _mm512_storeu_si512(out + 64 * (b + n), _mm512_permutex2var_epi64(pixels01, firstHalf, pixels23));
        _mm512_storeu_si512(out + 64 * (b + n) + 32, _mm512_permutex2var_epi64(pixels01, secondHalf, pixels23));
    }
}

template <int Fours>
void filteredBlocksOf(const std::uint32_t* phases, int entries, const __m512i* weightFours, int blocks,
                      std::uint16_t* out)
{
    int b = 0;
    for (; b + 2 <= blocks; b += 2) {
        filteredAt<Fours, 2>(phases, entries, weightFours, b, out);
    }
    if (b < blocks) {
        filteredAt<Fours, 1>(phases, entries, weightFours, b, out);
    }
}

// The blocks for each count of fours a deviation of at most 6 takes (reach 18).
template <int... Fours>
void filteredBlocksFor(std::integer_sequence<int, Fours...>, const std::uint32_t* phases, int entries, int fours,
                       const __m512i* weightFours, int blocks, std::uint16_t* out)
{
    ((fours == Fours + 1 ? filteredBlocksOf<Fours + 1>(phases, entries, weightFours, blocks, out) : void()), ...);
}

void filteredBlocks(const std::uint32_t* phases, int entries, int fours, const __m512i* weightFours, int blocks,
                    std::uint16_t* out)
{
    filteredBlocksFor(std::make_integer_sequence<int, kMaxFours>(), phases, entries, fours, weightFours, blocks, out);
}

} // namespace

// Multiply-adds of four bytes at once: each 32-bit lane holds one channel of four
// neighbouring pixels, weighed by four taps in one step. Pixel P's sum takes the taps in
// fours from P - reach on (weights past the last are 0). The row is laid out for that in
// four phases: phase s entry m holds, channel by channel, the bytes of the four pixels from
// 4m + s - reach, so one load of phase s at entry m gives the k-th four taps of pixels
// 4(m - k) + s ... 4(m - k + 3) + s (m counted from the chunk's first pixel). The
// multiply-adds take unsigned bytes times signed ones: the weights (below 256) are the
// unsigned, the bytes are read less 128 and 128 x 256 (the weights sum to 256) added back.
// The sums fit 32 bits without rounding: the same integer sums.
int across(const std::uint8_t* bytes, int width, const std::uint16_t* weights, int reach, std::uint16_t* out)
{
    const int blocks = width / 16;
    if (blocks == 0) {
        return 0;
    }
    const int fours = (2 * reach + 4) / 4;
    if (fours > kMaxFours) {
        return 0;
    }
    __m512i weightFours[kMaxFours];
    for (int k = 0; k < fours; ++k) {
        std::uint32_t four = 0;
        for (int b = 0; b < 4; ++b) {
            const int tap = 4 * k + b;
            four |= (tap <= 2 * reach ? static_cast<std::uint32_t>(weights[tap]) : 0u) << (8 * b);
        }
        weightFours[k] = _mm512_set1_epi32(static_cast<int>(four));
    }
    const __m512i channelMajor =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    const std::uint8_t* first = bytes - 4 * reach;
    const int available = width + 2 * reach;
    // Sixteen pixels from pixel less 128 a byte, those past the last at hand any value:
    // only weights of 0 reach them.
    const __m512i half = _mm512_set1_epi8(static_cast<char>(0x80));
    const auto sixteen = [&](int pixel) {
        const int left = available - pixel;
        if (left >= 16) {
            return _mm512_xor_si512(_mm512_loadu_si512(first + 4 * pixel), half);
        }
        const __mmask16 inside = left <= 0 ? __mmask16(0) : __mmask16((1u << left) - 1);
        return _mm512_xor_si512(_mm512_maskz_loadu_epi32(inside, first + 4 * pixel), half);
    };
    // A chunk of blocks at a time, so that its phases stay in the nearest cache.
    alignas(64) std::uint32_t phases[4 * 4 * kChunkEntries];
    for (int chunk = 0; chunk < blocks; chunk += kChunkBlocks) {
        const int count = std::min(kChunkBlocks, blocks - chunk);
        // Entries 0 ... 4 count + fours - 2 of each phase, four at a time; each row byte is
        // loaded once, the phases are the pixels from 4 m shifted by s.
        const int entries = (4 * count + fours - 1 + 3) & ~3;
        __m512i next = sixteen(16 * chunk);
        for (int m = 0; m < entries; m += 4) {
            const __m512i here = next;
            next = sixteen(16 * chunk + 4 * m + 16);
            _mm512_store_si512(phases + 4 * m, _mm512_shuffle_epi8(here, channelMajor));
            _mm512_store_si512(phases + 4 * entries + 4 * m,
                               _mm512_shuffle_epi8(_mm512_alignr_epi32(next, here, 1), channelMajor));
            _mm512_store_si512(phases + 8 * entries + 4 * m,
                               _mm512_shuffle_epi8(_mm512_alignr_epi32(next, here, 2), channelMajor));
            _mm512_store_si512(phases + 12 * entries + 4 * m,
                               _mm512_shuffle_epi8(_mm512_alignr_epi32(next, here, 3), channelMajor));
        }
        filteredBlocks(phases, entries, fours, weightFours, count, out + 64 * chunk);
    }
    return 64 * blocks;
}

// BlurAvx512::downRowsAtOnce with multiply-adds of word pairs: the rows of sums are taken
// two by two, neighbours interleaved once for every output row that reads them, each
// weighing the pair by its own two weights (0 for a row outside its reach). Those multiply
// signed words and sums reach 65280, so each is read less 32768 and 256 x 32768 (the
// weights sum to 256) added back: the same integer sums. 32 channels at a time; returns
// where it stopped.
namespace {

// Rows output rows at once from rows[0 ... 2 reach + Rows - 1] (output row j reads rows j
// ... j + 2 reach), Reach taps either way, or where Reach is 0, anyReach.
template <int Rows, int Reach>
int downRowsOf(const std::uint16_t* const* rows, int anyReach, const std::uint16_t* weights, int begin, int count,
               std::uint8_t* const* outs)
{
    const int reach = Reach > 0 ? Reach : anyReach;
    const int taps = 2 * reach + 1;
    const int read = taps + Rows - 1;
    const int pairs = (read + 1) / 2;
    // Output row j's weights for pair p, a 32-bit word each: the first row's in the low half.
    constexpr int kMaxPairs = 64;
    if (pairs > kMaxPairs) {
        return begin;
    }
    std::uint32_t pairWeights[Rows][kMaxPairs];
    const auto weightOf = [&](int tap) {
        return tap >= 0 && tap < taps ? static_cast<std::uint32_t>(weights[tap]) : 0u;
    };
    for (int j = 0; j < Rows; ++j) {
        for (int p = 0; p < pairs; ++p) {
            pairWeights[j][p] = weightOf(2 * p - j) | weightOf(2 * p + 1 - j) << 16;
        }
    }
    const __m512i bias = _mm512_set1_epi16(static_cast<short>(0x8000));
    // The bias back and half a unit for the rounding.
    const __m512i start = _mm512_set1_epi32((256 << 15) + (1 << 15));
    int i = begin;
    for (; i + 32 <= count; i += 32) {
        __m512i low[Rows];
        __m512i high[Rows];
        for (int j = 0; j < Rows; ++j) {
            low[j] = high[j] = start;
        }
#pragma GCC unroll 32
        for (int p = 0; p < pairs; ++p) {
            const __m512i first = _mm512_loadu_si512(rows[2 * p] + i);
            // Past the last row the pair's second half weighs 0 for every output row.
            const __m512i second = 2 * p + 1 < read ? _mm512_loadu_si512(rows[2 * p + 1] + i) : first;
            const __m512i lowPairs = _mm512_xor_si512(_mm512_unpacklo_epi16(first, second), bias);
            const __m512i highPairs = _mm512_xor_si512(_mm512_unpackhi_epi16(first, second), bias);
            for (int j = 0; j < Rows; ++j) {
                // Pairs wholly outside row j's reach.
                if (2 * p + 1 < j || 2 * p > j + 2 * reach) {
                    continue;
                }
                const __m512i w = _mm512_set1_epi32(static_cast<int>(pairWeights[j][p]));
                low[j] = _mm512_dpwssd_epi32(low[j], lowPairs, w);
                high[j] = _mm512_dpwssd_epi32(high[j], highPairs, w);
            }
        }
        for (int j = 0; j < Rows; ++j) {
            // The unpacks took four channels from each half of every 128-bit lane: low holds
            // channels 0-3, 8-11, 16-19, 24-27, high the others; the pack, within each lane,
            // puts them back in order.
            const __m512i words = _mm512_packus_epi32(_mm512_srli_epi32(low[j], 16), _mm512_srli_epi32(high[j], 16));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(outs[j] + i), _mm512_cvtepi16_epi8(words));
        }
    }
    return i;
}

// downRowsOf for each reach a deviation of at most 6 takes.
template <int Rows, int... Reaches>
int downRowsFor(std::integer_sequence<int, Reaches...>, const std::uint16_t* const* rows, int reach,
                const std::uint16_t* weights, int begin, int count, std::uint8_t* const* outs)
{
    if (reach < 1 || reach > kMaxReach) {
        return downRowsOf<Rows, 0>(rows, reach, weights, begin, count, outs);
    }
    int done = begin;
    ((reach == Reaches + 1 ? (done = downRowsOf<Rows, Reaches + 1>(rows, reach, weights, begin, count, outs), 0) : 0),
     ...);
    return done;
}

} // namespace

// Each reach a deviation of at most 6 takes is unrolled on its own.
int downRowsAtOnce(const std::uint16_t* const* rows, int reach, const std::uint16_t* weights, int begin, int count,
                   std::uint8_t* const* outs)
{
    return downRowsFor<kRowsAtOnce>(std::make_integer_sequence<int, kMaxReach>(), rows, reach, weights, begin, count,
                                    outs);
}

int downRows(const std::uint16_t* const* rows, int reach, const std::uint16_t* weights, int begin, int count,
             std::uint8_t* out)
{
    return downRowsFor<1>(std::make_integer_sequence<int, kMaxReach>(), rows, reach, weights, begin, count, &out);
}
} // namespace BlurAvx512Vnni
