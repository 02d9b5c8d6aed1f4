// The frame conversion for AVX2: this file alone is built for it (see velnor_area).
#include "Platform/Media/PixelConversionRows.h"

#include <immintrin.h>

#include <cstddef>

namespace PixelConversionAvx2 {
namespace {

// The same integers as PixelConversionRows computes, 32 pixels of two rows at a time, in
// the steps of PixelConversionAvx512 (which explains them) on half the width.

// 25 B + 129 G + 66 R of 8 pixels as 32-bit lanes.
inline __m256i lumaSums(__m256i pixels)
{
    const __m256i weights = _mm256_set1_epi32(0x0042'8119); // B 25, G -127, R 66, A 0
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i greenPlace = _mm256_set1_epi32(0x0000ff00);
    return _mm256_add_epi32(_mm256_madd_epi16(_mm256_maddubs_epi16(pixels, weights), ones),
                            _mm256_and_si256(pixels, greenPlace));
}

// The luma bytes of 32 pixels from their sums.
inline __m256i lumaBytes(const __m256i sums[4])
{
    const __m256i rounding = _mm256_set1_epi16(128 + (16 << 8));
    const __m256i first = _mm256_srli_epi16(_mm256_add_epi16(_mm256_packus_epi32(sums[0], sums[1]), rounding), 8);
    const __m256i second = _mm256_srli_epi16(_mm256_add_epi16(_mm256_packus_epi32(sums[2], sums[3]), rounding), 8);
    return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(first, second), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Per pixel of 8 of two rows, its halved-weight Cb and Cr summed over both rows.
inline void chromaColumns(__m256i upper, __m256i lower, __m256i& cb, __m256i& cr)
{
    const __m256i cbWeights = _mm256_set1_epi32(0x00ed'db38); // B 56, G -37, R -19, A 0
    const __m256i crWeights = _mm256_set1_epi32(0x0038'd1f7); // B -9, G -47, R 56, A 0
    const __m256i ones = _mm256_set1_epi16(1);
    cb = _mm256_madd_epi16(
        _mm256_add_epi16(_mm256_maddubs_epi16(upper, cbWeights), _mm256_maddubs_epi16(lower, cbWeights)), ones);
    cr = _mm256_madd_epi16(
        _mm256_add_epi16(_mm256_maddubs_epi16(upper, crWeights), _mm256_maddubs_epi16(lower, crWeights)), ones);
}

// The Cb bytes of the 16 blocks under 32 pixels of two rows (in the low 128 bits), then
// their Cr bytes.
inline __m256i chromaBytes(const __m256i upper[4], const __m256i lower[4])
{
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i rounding = _mm256_set1_epi32(256 + (128 << 9));
    __m256i cb[4], cr[4];
    for (int i = 0; i < 4; ++i)
        chromaColumns(upper[i], lower[i], cb[i], cr[i]);
    // Blocks of two vectors side by side in each 128-bit lane: Cb of vectors 0 and 1, 2 and
    // 3, then Cr the same.
    __m256i levels[4];
    for (int i = 0; i < 2; ++i) {
        levels[i] = _mm256_madd_epi16(_mm256_packs_epi32(cb[2 * i], cb[2 * i + 1]), ones);
        levels[2 + i] = _mm256_madd_epi16(_mm256_packs_epi32(cr[2 * i], cr[2 * i + 1]), ones);
    }
    for (__m256i& level : levels)
        level = _mm256_srli_epi32(_mm256_add_epi32(level, rounding), 9);
    // Each 128-bit lane now holds Cb then Cr of its pixels' blocks, as 16-bit words of two
    // blocks, a word for each vector: take the Cb halves of both lanes into the low lane,
    // and the words of the two lanes turn by turn.
    const __m256i bytes = _mm256_permute4x64_epi64(
        _mm256_packus_epi16(_mm256_packus_epi32(levels[0], levels[1]), _mm256_packus_epi32(levels[2], levels[3])),
        0xd8);
    const __m256i alternate =
        _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6,
                         7, 14, 15);
    return _mm256_shuffle_epi8(bytes, alternate);
}

} // namespace

void convert(const std::uint8_t* bgra, int bytesPerLine, int width, int height, std::uint8_t* const planes[3],
             const int planeStrides[3])
{
    const int wide = width / 32 * 32;
    for (int y = 0; y + 1 < height; y += 2) {
        const std::uint8_t* upper = bgra + static_cast<std::ptrdiff_t>(y) * bytesPerLine;
        const std::uint8_t* lower = upper + bytesPerLine;
        std::uint8_t* lumaUpper = planes[0] + static_cast<std::ptrdiff_t>(y) * planeStrides[0];
        std::uint8_t* lumaLower = lumaUpper + planeStrides[0];
        std::uint8_t* cb = planes[1] + static_cast<std::ptrdiff_t>(y / 2) * planeStrides[1];
        std::uint8_t* cr = planes[2] + static_cast<std::ptrdiff_t>(y / 2) * planeStrides[2];
        // The next row pair is asked for while this one is converted (see PixelConversionAvx512).
        const std::uint8_t* next = y + 3 < height ? lower + bytesPerLine : upper;
        for (int x = 0; x < wide; x += 32) {
            __m256i u[4], l[4], upperSums[4], lowerSums[4];
            for (int i = 0; i < 2; ++i) {
                _mm_prefetch(reinterpret_cast<const char*>(next + 4 * x + 64 * i), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(next + bytesPerLine + 4 * x + 64 * i), _MM_HINT_T0);
            }
            for (int i = 0; i < 4; ++i) {
                u[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + 4 * x + 32 * i));
                l[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + 4 * x + 32 * i));
                upperSums[i] = lumaSums(u[i]);
                lowerSums[i] = lumaSums(l[i]);
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(lumaUpper + x), lumaBytes(upperSums));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(lumaLower + x), lumaBytes(lowerSums));
            const __m256i chroma = chromaBytes(u, l);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + x / 2), _mm256_castsi256_si128(chroma));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + x / 2), _mm256_extracti128_si256(chroma, 1));
        }
        PixelConversionRows::convertRowPair(upper, lower, wide, width, lumaUpper, lumaLower, cb, cr);
    }
}

} // namespace PixelConversionAvx2
