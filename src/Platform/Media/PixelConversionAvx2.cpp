// The frame conversion for AVX2: this file alone is built for it (see velnor_area).
#include "Platform/Media/PixelConversionRows.h"

#include <immintrin.h>

#include <cstddef>

namespace PixelConversionAvx2 {
namespace {

// The same integers as PixelConversionRows computes, 32 pixels at a time.

// Luma of 32 pixels. 25 B + 129 G + 66 R stays below 65536, so 16-bit lanes hold it as an
// unsigned number; a byte weight stops at 127, so G's 129 is taken as 65 + 64.
inline __m256i luma32(const std::uint8_t* pixels)
{
    const __m256i weights = _mm256_set1_epi32(0x00424119); // B 25, G 65, R 66, A 0
    const __m256i rest = _mm256_set1_epi32(0x00004000); // G 64
    const __m256i rounding = _mm256_set1_epi16(128 + (16 << 8));
    __m256i sums[4];
    for (int i = 0; i < 4; ++i) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 32 * i));
        sums[i] = _mm256_add_epi16(_mm256_maddubs_epi16(p, weights), _mm256_maddubs_epi16(p, rest));
    }
    const __m256i first = _mm256_srli_epi16(_mm256_add_epi16(_mm256_hadd_epi16(sums[0], sums[1]), rounding), 8);
    const __m256i second = _mm256_srli_epi16(_mm256_add_epi16(_mm256_hadd_epi16(sums[2], sums[3]), rounding), 8);
    // Packing works within each 128-bit half: put the groups of four back in order.
    return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(first, second), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// For 8 pixels of two rows: the chroma sums (weights times the two rows' B, G, R) of each
// pixel column, as 32-bit lanes in the order 0 1 2 3 | 4 5 6 7.
inline void chromaColumns8(const std::uint8_t* upper, const std::uint8_t* lower, __m256i& cb, __m256i& cr)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper));
    const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower));
    const __m256i low = _mm256_add_epi16(_mm256_unpacklo_epi8(u, zero), _mm256_unpacklo_epi8(l, zero));
    const __m256i high = _mm256_add_epi16(_mm256_unpackhi_epi8(u, zero), _mm256_unpackhi_epi8(l, zero));
    const __m256i cbWeights = _mm256_setr_epi16(112, -74, -38, 0, 112, -74, -38, 0, 112, -74, -38, 0, 112, -74, -38, 0);
    const __m256i crWeights = _mm256_setr_epi16(-18, -94, 112, 0, -18, -94, 112, 0, -18, -94, 112, 0, -18, -94, 112, 0);
    cb = _mm256_hadd_epi32(_mm256_madd_epi16(low, cbWeights), _mm256_madd_epi16(high, cbWeights));
    cr = _mm256_hadd_epi32(_mm256_madd_epi16(low, crWeights), _mm256_madd_epi16(high, crWeights));
}

} // namespace

void convert(const std::uint8_t* bgra, int bytesPerLine, int width, int height, std::uint8_t* const planes[3],
             const int planeStrides[3])
{
    const int wide = width / 32 * 32;
    const __m256i rounding = _mm256_set1_epi32(512 + (128 << 10));
    const __m256i blockOrder = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    const __m256i groupOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int y = 0; y + 1 < height; y += 2) {
        const std::uint8_t* upper = bgra + static_cast<std::ptrdiff_t>(y) * bytesPerLine;
        const std::uint8_t* lower = upper + bytesPerLine;
        std::uint8_t* lumaUpper = planes[0] + static_cast<std::ptrdiff_t>(y) * planeStrides[0];
        std::uint8_t* lumaLower = lumaUpper + planeStrides[0];
        std::uint8_t* cb = planes[1] + static_cast<std::ptrdiff_t>(y / 2) * planeStrides[1];
        std::uint8_t* cr = planes[2] + static_cast<std::ptrdiff_t>(y / 2) * planeStrides[2];
        for (int x = 0; x < wide; x += 32) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(lumaUpper + x), luma32(upper + 4 * x));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(lumaLower + x), luma32(lower + 4 * x));
            __m256i columnsCb[4], columnsCr[4];
            for (int i = 0; i < 4; ++i)
                chromaColumns8(upper + 4 * x + 32 * i, lower + 4 * x + 32 * i, columnsCb[i], columnsCr[i]);
            // Adding neighbouring columns gives the blocks 0 1 4 5 | 2 3 6 7 of each 16 pixels.
            __m256i blocksCb[2], blocksCr[2];
            for (int i = 0; i < 2; ++i) {
                const __m256i sumCb = _mm256_hadd_epi32(columnsCb[2 * i], columnsCb[2 * i + 1]);
                const __m256i sumCr = _mm256_hadd_epi32(columnsCr[2 * i], columnsCr[2 * i + 1]);
                blocksCb[i] =
                    _mm256_permutevar8x32_epi32(_mm256_srai_epi32(_mm256_add_epi32(sumCb, rounding), 10), blockOrder);
                blocksCr[i] =
                    _mm256_permutevar8x32_epi32(_mm256_srai_epi32(_mm256_add_epi32(sumCr, rounding), 10), blockOrder);
            }
            const __m256i bytes =
                _mm256_permutevar8x32_epi32(_mm256_packus_epi16(_mm256_packs_epi32(blocksCb[0], blocksCb[1]),
                                                                _mm256_packs_epi32(blocksCr[0], blocksCr[1])),
                                            groupOrder);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + x / 2), _mm256_castsi256_si128(bytes));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + x / 2), _mm256_extracti128_si256(bytes, 1));
        }
        PixelConversionRows::convertRowPair(upper, lower, wide, width, lumaUpper, lumaLower, cb, cr);
    }
}

} // namespace PixelConversionAvx2
