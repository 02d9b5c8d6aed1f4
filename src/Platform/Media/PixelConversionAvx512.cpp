// The frame conversion for AVX-512 F and BW: this file alone is built for them (see
// velnor_area).
#include "Platform/Media/PixelConversionRows.h"

#include <immintrin.h>

#include <cstddef>

// GCC 12's AVX-512 headers start some results from an undefined register, which it then
// warns about.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace PixelConversionAvx512 {
namespace {

// The same integers as PixelConversionRows computes, 64 pixels of two rows at a time: each
// pixel is read once for its luma and its block's chroma.

// 25 B + 129 G + 66 R of 16 pixels as 32-bit lanes. A byte weight stops at 127, so G is
// weighed -127 and the 256 G that is missing is the G byte's place in its lane.
inline __m512i lumaSums(__m512i pixels)
{
    const __m512i weights = _mm512_set1_epi32(0x0042'8119); // B 25, G -127, R 66, A 0
    const __m512i ones = _mm512_set1_epi16(1);
    const __m512i greenPlace = _mm512_set1_epi32(0x0000ff00);
    return _mm512_add_epi32(_mm512_madd_epi16(_mm512_maddubs_epi16(pixels, weights), ones),
                            _mm512_and_si512(pixels, greenPlace));
}

// The luma bytes of 64 pixels from their sums (each below 65536 with the rounding).
inline __m512i lumaBytes(const __m512i sums[4])
{
    const __m512i rounding = _mm512_set1_epi16(128 + (16 << 8));
    const __m512i first = _mm512_srli_epi16(_mm512_add_epi16(_mm512_packus_epi32(sums[0], sums[1]), rounding), 8);
    const __m512i second = _mm512_srli_epi16(_mm512_add_epi16(_mm512_packus_epi32(sums[2], sums[3]), rounding), 8);
    // Packing works within each 128-bit lane: put the groups of four back in order.
    return _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15),
                                    _mm512_packus_epi16(first, second));
}

// The chroma of the 8 blocks under 16 pixels of two rows, before rounding: the weights are
// halved (all are even), which keeps a pixel's weighed sum over both rows within 16 bits.
// Lanes in each 128-bit lane: Cb of its two blocks, then Cr.
inline __m512i chromaSums(__m512i upper, __m512i lower)
{
    const __m512i cbWeights = _mm512_set1_epi32(0x00ed'db38); // B 56, G -37, R -19, A 0
    const __m512i crWeights = _mm512_set1_epi32(0x0038'd1f7); // B -9, G -47, R 56, A 0
    const __m512i ones = _mm512_set1_epi16(1);
    const __m512i cb = _mm512_madd_epi16(
        _mm512_add_epi16(_mm512_maddubs_epi16(upper, cbWeights), _mm512_maddubs_epi16(lower, cbWeights)), ones);
    const __m512i cr = _mm512_madd_epi16(
        _mm512_add_epi16(_mm512_maddubs_epi16(upper, crWeights), _mm512_maddubs_epi16(lower, crWeights)), ones);
    return _mm512_madd_epi16(_mm512_packs_epi32(cb, cr), ones);
}

// The Cb bytes of 32 blocks, then their Cr bytes, from chromaSums of 64 pixels.
inline __m512i chromaBytes(const __m512i sums[4])
{
    // (2 s + 512 + (128 << 10)) >> 10 of the whole weights.
    const __m512i rounding = _mm512_set1_epi32(256 + (128 << 9));
    __m512i levels[4];
    for (int i = 0; i < 4; ++i)
        levels[i] = _mm512_srli_epi32(_mm512_add_epi32(sums[i], rounding), 9);
    const __m512i bytes = _mm512_packus_epi16(_mm512_packus_epi32(levels[0], levels[1]),
                                              _mm512_packus_epi32(levels[2], levels[3]));
    // Each 128-bit lane now holds, for each vector i of 16 pixels, the Cb and the Cr of its
    // two blocks as 16-bit words 2 i and 2 i + 1: put Cb's words in block order, then Cr's.
    alignas(64) static const std::uint16_t order[32] = {0, 8, 16, 24, 2, 10, 18, 26, 4, 12, 20, 28, 6, 14, 22, 30,
                                                        1, 9, 17, 25, 3, 11, 19, 27, 5, 13, 21, 29, 7, 15, 23, 31};
    return _mm512_permutexvar_epi16(_mm512_load_si512(order), bytes);
}

struct Planes {
    __m512i lumaUpper, lumaLower, chroma;
};

// 64 pixels of each row as loaded (16 a vector) to their luma bytes and chroma bytes.
inline Planes convert64(const __m512i upper[4], const __m512i lower[4])
{
    __m512i upperSums[4], lowerSums[4], chroma[4];
    for (int i = 0; i < 4; ++i) {
        upperSums[i] = lumaSums(upper[i]);
        lowerSums[i] = lumaSums(lower[i]);
        chroma[i] = chromaSums(upper[i], lower[i]);
    }
    return {lumaBytes(upperSums), lumaBytes(lowerSums), chromaBytes(chroma)};
}

// The first `count` bits set.
inline __mmask64 firstBits(int count)
{
    return count >= 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
}

} // namespace

void convert(const std::uint8_t* bgra, int bytesPerLine, int width, int height, std::uint8_t* const planes[3],
             const int planeStrides[3])
{
    const int wide = width / 64 * 64;
    for (int y = 0; y + 1 < height; y += 2) {
        const std::uint8_t* upper = bgra + static_cast<std::ptrdiff_t>(y) * bytesPerLine;
        const std::uint8_t* lower = upper + bytesPerLine;
        std::uint8_t* lumaUpper = planes[0] + static_cast<std::ptrdiff_t>(y) * planeStrides[0];
        std::uint8_t* lumaLower = lumaUpper + planeStrides[0];
        std::uint8_t* cb = planes[1] + static_cast<std::ptrdiff_t>(y / 2) * planeStrides[1];
        std::uint8_t* cr = planes[2] + static_cast<std::ptrdiff_t>(y / 2) * planeStrides[2];
        // The next row pair is asked for while this one is converted: a frame composed on
        // other cores comes from their caches, which the processor's own prefetching
        // follows too late.
        const std::uint8_t* next = y + 3 < height ? lower + bytesPerLine : upper;
        __m512i u[4], l[4];
        for (int x = 0; x < wide; x += 64) {
            for (int i = 0; i < 4; ++i) {
                _mm_prefetch(reinterpret_cast<const char*>(next + 4 * x + 64 * i), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(next + bytesPerLine + 4 * x + 64 * i), _MM_HINT_T0);
                u[i] = _mm512_loadu_si512(upper + 4 * x + 64 * i);
                l[i] = _mm512_loadu_si512(lower + 4 * x + 64 * i);
            }
            const Planes out = convert64(u, l);
            _mm512_storeu_si512(lumaUpper + x, out.lumaUpper);
            _mm512_storeu_si512(lumaLower + x, out.lumaLower);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(cb + x / 2), _mm512_castsi512_si256(out.chroma));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(cr + x / 2), _mm512_extracti64x4_epi64(out.chroma, 1));
        }
        if (wide == width)
            continue;
        // The last pixels through masks: what lies past the row is neither read nor written.
        const int left = width - wide;
        for (int i = 0; i < 4; ++i) {
            const int inVector = left - 16 * i;
            if (inVector <= 0) {
                u[i] = l[i] = _mm512_setzero_si512();
                continue;
            }
            const auto mask = static_cast<__mmask16>(firstBits(inVector < 16 ? inVector : 16));
            u[i] = _mm512_maskz_loadu_epi32(mask, upper + 4 * wide + 64 * i);
            l[i] = _mm512_maskz_loadu_epi32(mask, lower + 4 * wide + 64 * i);
        }
        const Planes out = convert64(u, l);
        _mm512_mask_storeu_epi8(lumaUpper + wide, firstBits(left), out.lumaUpper);
        _mm512_mask_storeu_epi8(lumaLower + wide, firstBits(left), out.lumaLower);
        // An odd last pixel has no block of its own.
        const __mmask64 blocks = firstBits(width / 2 - wide / 2);
        _mm512_mask_storeu_epi8(cb + wide / 2, blocks, out.chroma);
        _mm512_mask_storeu_epi8(cr + wide / 2, blocks, _mm512_shuffle_i64x2(out.chroma, out.chroma, 0x0e));
    }
}

} // namespace PixelConversionAvx512
