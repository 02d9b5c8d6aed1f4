// The blur's kernels for AVX2: this file alone is built for it (see velnor_area).
#include "Platform/Image/BlurPaths.h"

#include "Platform/Image/BlurLoops.h"

#include <immintrin.h>

namespace BlurAvx2 {
namespace {

// Reads exactly 16 bytes, at any alignment, and zero-extends them to 16-bit lanes, so products and
// sums have room above 255.
inline __m256i widenedBytes(const std::uint8_t* bytes)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}

// Reads 8 words and zero-extends them: a row sum can reach 65280, which sign extension would turn
// negative.
inline __m256i widenedWords(const std::uint16_t* words)
{
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words)));
}

} // namespace

// Filters the bytes along the row, 16 at a time; step is the byte distance between samples that
// belong together. Bytes from step * reach before the first to step * reach past the last must be
// readable. Returns the first index not written, so fewer than 16 values may remain for the
// caller.
int across(const std::uint8_t* bytes, int count, int step, const std::uint16_t* weights, int reach, std::uint16_t* out)
{
    const __m256i centre = _mm256_set1_epi16(static_cast<short>(weights[reach]));
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256i sum = _mm256_mullo_epi16(widenedBytes(bytes + i), centre);
        // Samples at equal distance share one multiplication, taken from the upper half of the
        // weights, so the weights must be symmetric. With weights summing to 256 the total is at
        // most 255 * 256 = 65280, which fits an unsigned 16-bit lane.
        for (int t = 1; t <= reach; ++t) {
            const __m256i w = _mm256_set1_epi16(static_cast<short>(weights[reach + t]));
            sum = _mm256_add_epi16(
                sum,
                _mm256_mullo_epi16(
                    _mm256_add_epi16(widenedBytes(bytes + i - step * t), widenedBytes(bytes + i + step * t)), w));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), sum);
    }
    return i;
}

// Mixes 2 * reach + 1 rows of sums from across() into bytes, from index begin on. Returns the
// first index not written, which is begin itself when fewer than 16 values are left.
int downRows(const std::uint16_t* const* rows, int reach, const std::uint16_t* weights, int begin, int count,
             std::uint8_t* out)
{
    const __m256i centre = _mm256_set1_epi32(weights[reach]);
    // Both passes scale by 256, together 65536, so adding 32768 before the shift by 16 rounds to
    // nearest. A flat 200 becomes 51200 along the row, then 13107200 here, and comes back as 200.
    const __m256i half = _mm256_set1_epi32(32768);
    const std::uint16_t* own = rows[reach];
    int i = begin;
    for (; i + 16 <= count; i += 16) {
        __m256i low = _mm256_mullo_epi32(widenedWords(own + i), centre);
        __m256i high = _mm256_mullo_epi32(widenedWords(own + i + 8), centre);
        for (int t = 1; t <= reach; ++t) {
            const __m256i w = _mm256_set1_epi32(weights[reach + t]);
            const std::uint16_t* above = rows[reach - t];
            const std::uint16_t* below = rows[reach + t];
            low = _mm256_add_epi32(
                low, _mm256_mullo_epi32(_mm256_add_epi32(widenedWords(above + i), widenedWords(below + i)), w));
            high = _mm256_add_epi32(
                high,
                _mm256_mullo_epi32(_mm256_add_epi32(widenedWords(above + i + 8), widenedWords(below + i + 8)), w));
        }
        low = _mm256_srli_epi32(_mm256_add_epi32(low, half), 16);
        high = _mm256_srli_epi32(_mm256_add_epi32(high, half), 16);
        // The packs work within 128-bit halves: put the four quarters back in order.
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xd8);
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    }
    return i;
}

namespace {

// Turns 32 bytes, eight pixels, into 16 sums, one for each channel of four pixel pairs. The bytes
// must be the first operand of maddubs, which reads that one as unsigned and the other as signed.
inline __m256i neighbourSums(const std::uint8_t* bytes, __m256i order)
{
    const __m256i paired = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)), order);
    return _mm256_maddubs_epi16(paired, _mm256_set1_epi8(1));
}

} // namespace

// Here pixels counts output pixels: each step reads 64 bytes of either row and writes 32. Returns
// the first output pixel not made.
int halvedRow(const std::uint8_t* upper, const std::uint8_t* lower, int pixels, std::uint8_t* out)
{
    // One channel of two neighbouring pixels side by side, then summed in 16 bits.
    const __m256i neighbours = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6,
                                                3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i two = _mm256_set1_epi16(2);
    int x = 0;
    for (; x + 8 <= pixels; x += 8) {
        const std::uint8_t* u = upper + 8 * x;
        const std::uint8_t* l = lower + 8 * x;
        // Adding 2 before the shift rounds half up: 1, 2, 2 and 1 sum to 6, and (6 + 2) >> 2 gives
        // 2.
        const __m256i first = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(neighbourSums(u, neighbours), neighbourSums(l, neighbours)), two), 2);
        const __m256i second = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(neighbourSums(u + 32, neighbours), neighbourSums(l + 32, neighbours)),
                             two),
            2);
        // The pack works within 128-bit halves: put the four pairs of pixels back in order.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xd8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), bytes);
    }
    return x;
}
// Turns the runtime step into a template argument; any step other than 4 is handled as 1.
void widenedRow(int step, const std::uint8_t* in, int width, std::int16_t* out)
{
    if (step == 4) {
        BlurLoops::widenedRow<4>(in, width, out);
    } else {
        BlurLoops::widenedRow<1>(in, width, out);
    }
}

// Covers the row from 0 to count, so unlike the kernels returning an index it leaves the caller no
// remainder.
void mixedRows(const std::int16_t* near, const std::int16_t* far, int nearWeight, int farWeight, int count,
               std::uint8_t* out)
{
    BlurLoops::mixedRows(near, far, nearWeight, farWeight, 0, count, out);
}

void halvedGreyRow(const std::uint8_t* upper, const std::uint8_t* lower, int pixels, std::uint8_t* out)
{
    BlurLoops::halvedGreyRow(upper, lower, pixels, out);
}

} // namespace BlurAvx2

namespace BlurAvx2 {

// Enlarges a row of four-byte pixels by four: input pixel k fills out[16 * k] to out[16 * k + 15],
// in 128ths. Returns the first input pixel not done; pixel 0 is never written here, and a width
// under 6 writes nothing and returns 1.
int quadrupledRow(const std::uint8_t* in, int width, std::int16_t* out)
{
    // Each pair of weights sums to 128, so the largest value, 255 * 128 = 32640, still fits a
    // signed 16-bit lane. With own 100 and before 60, the first output is 8000 + 2880 = 10880, or
    // 85 in 128ths.
    const __m256i five = _mm256_set1_epi16(5 * 16);
    const __m256i three = _mm256_set1_epi16(3 * 16);
    const __m256i seven = _mm256_set1_epi16(7 * 16);
    const __m256i once = _mm256_set1_epi16(16);
    // Starts at 1 because each pixel also reads the one before it.
    int k = 1;
    // Four pixels at a time, 64 bits each once widened, while the one after them is in the row.
    for (; k + 5 <= width; k += 4) {
        const __m256i own = widenedBytes(in + 4 * k);
        const __m256i before = widenedBytes(in + 4 * (k - 1));
        const __m256i after = widenedBytes(in + 4 * (k + 1));
        const __m256i first = _mm256_add_epi16(_mm256_mullo_epi16(own, five), _mm256_mullo_epi16(before, three));
        const __m256i second = _mm256_add_epi16(_mm256_mullo_epi16(own, seven), _mm256_mullo_epi16(before, once));
        const __m256i third = _mm256_add_epi16(_mm256_mullo_epi16(own, seven), _mm256_mullo_epi16(after, once));
        const __m256i fourth = _mm256_add_epi16(_mm256_mullo_epi16(own, five), _mm256_mullo_epi16(after, three));
        // Pixels 0 and 2 in the low 64 bits of each 128-bit half, 1 and 3 in the high.
        const __m256i earlyLow = _mm256_unpacklo_epi64(first, second);
        const __m256i lateLow = _mm256_unpacklo_epi64(third, fourth);
        const __m256i earlyHigh = _mm256_unpackhi_epi64(first, second);
        const __m256i lateHigh = _mm256_unpackhi_epi64(third, fourth);
        auto* target = reinterpret_cast<__m256i*>(out + 16 * k);
        // Selector 0x20 joins the low halves, giving pixels k and k + 1; 0x31 joins the high ones,
        // giving k + 2 and k + 3.
        _mm256_storeu_si256(target, _mm256_permute2x128_si256(earlyLow, lateLow, 0x20));
        _mm256_storeu_si256(target + 1, _mm256_permute2x128_si256(earlyHigh, lateHigh, 0x20));
        _mm256_storeu_si256(target + 2, _mm256_permute2x128_si256(earlyLow, lateLow, 0x31));
        _mm256_storeu_si256(target + 3, _mm256_permute2x128_si256(earlyHigh, lateHigh, 0x31));
    }
    return k;
}

} // namespace BlurAvx2
