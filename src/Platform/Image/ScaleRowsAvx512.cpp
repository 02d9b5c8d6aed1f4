// ScaleRows' loops built for AVX-512 F and BW: this file alone is built for it (see
// velnor_area).
#include "Platform/Image/ScaleRowsPaths.h"

#include "Platform/Image/ScaleRowsLoops.h"

#include <immintrin.h>

#include <array>

// GCC 12's AVX-512 headers start some results from an undefined register, which it then
// warns about.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace ScaleRowsAvx512 {

using Pixel = std::uint32_t;

namespace {

// Sixteen pixels of a and b mixed as lerpPixel mixes them, (a (256 - w) + b w + 128) >> 8
// per byte, for w a multiple of four (every phase of widening two and four times): the sum
// is four times a (64 - w / 4) + b (w / 4), one multiply-add of the two pixels' interleaved
// bytes, and the rounding multiply of that by 512 is (that + 32) >> 6.
class QuarterLerp512 {
public:
    explicit QuarterLerp512(int w)
        : pair_(_mm512_set1_epi16(static_cast<short>((64 - w / 4) | ((w / 4) << 8)))),
          scale_(_mm512_set1_epi16(512))
    {
    }

    __m512i operator()(__m512i a, __m512i b) const
    {
        const __m512i low = _mm512_maddubs_epi16(_mm512_unpacklo_epi8(a, b), pair_);
        const __m512i high = _mm512_maddubs_epi16(_mm512_unpackhi_epi8(a, b), pair_);
        return _mm512_packus_epi16(_mm512_mulhrs_epi16(low, scale_), _mm512_mulhrs_epi16(high, scale_));
    }

private:
    __m512i pair_;
    __m512i scale_;
};

} // namespace

// Sixteen columns at a time: the even ones from padded[i] and [i + 1], the odd ones from
// [i + 1] and [i + 2], interleaved; the rest by the loop.
void widenTwice(const Pixel* __restrict padded, int n, Pixel* __restrict out)
{
    const QuarterLerp512 three(192);
    const QuarterLerp512 one(64);
    // The two interleaved halves' 128-bit quarters back in order.
    const __m512i firstHalf = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i secondHalf = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512i a = _mm512_loadu_si512(padded + i);
        const __m512i b = _mm512_loadu_si512(padded + i + 1);
        const __m512i c = _mm512_loadu_si512(padded + i + 2);
        const __m512i even = three(a, b);
        const __m512i odd = one(b, c);
        const __m512i low = _mm512_unpacklo_epi32(even, odd);
        const __m512i high = _mm512_unpackhi_epi32(even, odd);
        _mm512_storeu_si512(out + 2 * i, _mm512_permutex2var_epi64(low, firstHalf, high));
        _mm512_storeu_si512(out + 2 * i + 16, _mm512_permutex2var_epi64(low, secondHalf, high));
    }
    ScaleRowsLoops::widenTwice(padded + i, n - i, out + 2 * i);
}

// The same for four phases (padded[i] and [i + 1] at 160 and 224, [i + 1] and [i + 2] at
// 32 and 96): interleaved in pixels, then in pairs, which leaves each 128-bit quarter
// holding four whole columns of one output block; a 4 x 4 exchange of quarters puts them
// in order.
void widenFourTimes(const Pixel* __restrict padded, int n, Pixel* __restrict out)
{
    const QuarterLerp512 w0(160);
    const QuarterLerp512 w1(224);
    const QuarterLerp512 w2(32);
    const QuarterLerp512 w3(96);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512i a = _mm512_loadu_si512(padded + i);
        const __m512i b = _mm512_loadu_si512(padded + i + 1);
        const __m512i c = _mm512_loadu_si512(padded + i + 2);
        const __m512i p0 = w0(a, b);
        const __m512i p1 = w1(a, b);
        const __m512i p2 = w2(b, c);
        const __m512i p3 = w3(b, c);
        const __m512i low01 = _mm512_unpacklo_epi32(p0, p1);
        const __m512i high01 = _mm512_unpackhi_epi32(p0, p1);
        const __m512i low23 = _mm512_unpacklo_epi32(p2, p3);
        const __m512i high23 = _mm512_unpackhi_epi32(p2, p3);
        // Quarter k of vm holds columns 4 (4 k + m) ... 4 (4 k + m) + 3.
        const __m512i v0 = _mm512_unpacklo_epi64(low01, low23);
        const __m512i v1 = _mm512_unpackhi_epi64(low01, low23);
        const __m512i v2 = _mm512_unpacklo_epi64(high01, high23);
        const __m512i v3 = _mm512_unpackhi_epi64(high01, high23);
        const __m512i t0 = _mm512_shuffle_i64x2(v0, v1, 0x44);
        const __m512i t1 = _mm512_shuffle_i64x2(v2, v3, 0x44);
        const __m512i t2 = _mm512_shuffle_i64x2(v0, v1, 0xee);
        const __m512i t3 = _mm512_shuffle_i64x2(v2, v3, 0xee);
        Pixel* o = out + 4 * i;
        _mm512_storeu_si512(o, _mm512_shuffle_i64x2(t0, t1, 0x88));
        _mm512_storeu_si512(o + 16, _mm512_shuffle_i64x2(t0, t1, 0xdd));
        _mm512_storeu_si512(o + 32, _mm512_shuffle_i64x2(t2, t3, 0x88));
        _mm512_storeu_si512(o + 48, _mm512_shuffle_i64x2(t2, t3, 0xdd));
    }
    ScaleRowsLoops::widenFourTimes(padded + i, n - i, out + 4 * i);
}

// Two columns of the padded row at a time, sixteen output columns: each lane takes its
// pair of neighbours (padded[i + lower] and [i + lower + 1], lower 0, 1, 1, 2 for the four
// runs of four lanes) and mixes them by its own phase's weight, 64ths in byte pairs.
void widenEightTimes(const Pixel* __restrict padded, int n, Pixel* __restrict out)
{
    // The weight pairs of the lanes as unpacking takes them: the low half of quarter j holds
    // columns 4 j and 4 j + 1, the high half 4 j + 2 and 4 j + 3 (phase: column mod 8).
    alignas(64) static const std::array<std::array<std::uint16_t, 32>, 2> pairs = [] {
        std::array<std::array<std::uint16_t, 32>, 2> result{};
        for (int half = 0; half < 2; ++half) {
            for (int lane = 0; lane < 32; ++lane) {
                const int column = 4 * (lane / 8) + 2 * half + (lane % 8) / 4;
                const int phase = column % 8;
                const int q = phase < 4 ? 36 + 8 * phase : 4 + 8 * (phase - 4);
                result[static_cast<std::size_t>(half)][static_cast<std::size_t>(lane)] =
                    static_cast<std::uint16_t>((64 - q) | (q << 8));
            }
        }
        return result;
    }();
    const __m512i lowPairs = _mm512_load_si512(pairs[0].data());
    const __m512i highPairs = _mm512_load_si512(pairs[1].data());
    const __m512i scale = _mm512_set1_epi16(512);
    const __m512i lower = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2);
    const __m512i upper = _mm512_setr_epi32(1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3);
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        // padded[i] ... [i + 3], within the n + 2 padded columns.
        const __m512i four = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(padded + i)));
        const __m512i a = _mm512_permutexvar_epi32(lower, four);
        const __m512i b = _mm512_permutexvar_epi32(upper, four);
        const __m512i low = _mm512_maddubs_epi16(_mm512_unpacklo_epi8(a, b), lowPairs);
        const __m512i high = _mm512_maddubs_epi16(_mm512_unpackhi_epi8(a, b), highPairs);
        _mm512_storeu_si512(out + 8 * i,
                            _mm512_packus_epi16(_mm512_mulhrs_epi16(low, scale), _mm512_mulhrs_epi16(high, scale)));
    }
    ScaleRowsLoops::widenEightTimes(padded + i, n - i, out + 8 * i);
}

// Four pixels at a time, each one 512-bit vector of sums (eight columns of four bytes): the
// quarters are added, then the two halves of each quarter, leaving pixel k's four totals in
// the low half of quarter k.
int collapseEightBytes(const std::uint16_t* sums, int n, int shift, Pixel* out)
{
    const __m512i half = _mm512_set1_epi16(static_cast<short>((1 << shift) >> 1));
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m512i firsts = _mm512_setr_epi32(0, 4, 8, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const auto pairSums = [](__m512i a, __m512i b) {
        return _mm512_add_epi16(_mm512_shuffle_i64x2(a, b, 0x44), _mm512_shuffle_i64x2(a, b, 0xee));
    };
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const std::uint16_t* at = sums + 32 * i;
        const __m512i t01 = pairSums(_mm512_loadu_si512(at), _mm512_loadu_si512(at + 32));
        const __m512i t23 = pairSums(_mm512_loadu_si512(at + 64), _mm512_loadu_si512(at + 96));
        const __m512i u = _mm512_add_epi16(_mm512_shuffle_i64x2(t01, t23, 0x88), _mm512_shuffle_i64x2(t01, t23, 0xdd));
        const __m512i total = _mm512_add_epi16(u, _mm512_shuffle_epi32(u, _MM_PERM_BADC));
        const __m512i averaged = _mm512_srl_epi16(_mm512_add_epi16(total, half), count);
        const __m512i bytes = _mm512_permutexvar_epi32(firsts, _mm512_packus_epi16(averaged, averaged));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm512_castsi512_si128(bytes));
    }
    return i;
}

// ScaleRowsAvx2::collapseFourBytes four pixels at a time, as many as fit in n: each half
// of a vector holds one pixel's sixteen sums, four per 128-bit quarter; the 64-bit halves of
// each quarter are added, then the quarters in pairs, leaving each pixel's total in both
// quarters of its half. Returns the pixels done.
int collapseFourBytes(const std::uint16_t* sums, int n, Pixel* out)
{
    const __m512i eight = _mm512_set1_epi16(8);
    // Pixels 0 and 2 sit in quarter 0, 1 and 3 in quarter 2, of the packed pair.
    const __m512i order = _mm512_setr_epi32(0, 8, 2, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const auto total = [&](const std::uint16_t* at) {
        const __m512i v = _mm512_loadu_si512(at);
        const __m512i halves = _mm512_add_epi16(v, _mm512_shuffle_epi32(v, _MM_PERM_BADC));
        const __m512i quarters = _mm512_add_epi16(halves, _mm512_shuffle_i64x2(halves, halves, 0xb1));
        return _mm512_srli_epi16(_mm512_add_epi16(quarters, eight), 4);
    };
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m512i packed = _mm512_packus_epi16(total(sums + 16 * i), total(sums + 16 * i + 32));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm512_castsi512_si128(_mm512_permutexvar_epi32(order, packed)));
    }
    return i;
}

// Each 128-bit lane's four pixels gathered channel by channel, pairs of bytes added by one
// multiply-add, the four rows' pairs added, then the pairs of pairs: per lane the sums of
// blue, green, red and alpha of a 4 x 4 block, rounded and narrowed to one pixel.
int reduceFour(const Pixel* r0, const Pixel* r1, const Pixel* r2, const Pixel* r3, int n, Pixel* out)
{
    // Bytes 0, 4, 8, 12 (blue), then green, red and alpha, in every 128-bit lane.
    const __m512i byChannel = _mm512_set4_epi32(0x0f0b0703, 0x0e0a0602, 0x0d090501, 0x0c080400);
    const __m512i ones = _mm512_set1_epi8(1);
    const __m512i pairs = _mm512_set1_epi16(1);
    const __m512i half = _mm512_set1_epi32(8);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const auto pairSums = [&](const Pixel* row) {
            return _mm512_maddubs_epi16(_mm512_shuffle_epi8(_mm512_loadu_si512(row + 4 * i), byChannel), ones);
        };
        const __m512i rows = _mm512_add_epi16(_mm512_add_epi16(pairSums(r0), pairSums(r1)),
                                              _mm512_add_epi16(pairSums(r2), pairSums(r3)));
        const __m512i sums = _mm512_madd_epi16(rows, pairs);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm512_cvtepi32_epi8(_mm512_srli_epi32(_mm512_add_epi32(sums, half), 4)));
    }
    return i;
}

} // namespace ScaleRowsAvx512
