// The motion blurs' row kernels for AVX2: this file alone is built for it (see
// velnor_area).
#include "Platform/Image/SmearRowsPaths.h"

#include <immintrin.h>

namespace SmearRowsAvx2 {

using SmearRowsKernels::kUnbias;

namespace {

// Unaligned, because a shifted row or the next pixel's bytes can start at any address.
inline __m256i load(const std::uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

} // namespace

// Mixes blocks of 32 bytes from begin on and returns the first index not done. w must be 1 to 255,
// since w and 256 - w each take one byte of a 16-bit lane.
int mixRows(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t w, std::uint8_t* out, int begin, int count)
{
    const __m256i weights = _mm256_set1_epi16(static_cast<short>((w << 8) | (256 - w)));
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i unbias = _mm256_set1_epi16(kUnbias);
    int i = begin;
    for (; i + 32 <= count; i += 32) {
        // The multiply-add wants unsigned weights and signed pixels, so flipping the top bit turns
        // each pixel p into p - 128. As the two weights sum to 256, the result is exactly 32768
        // too low and stays within -32768 to 32512, which a signed 16-bit lane holds; the unbias
        // makes up for it.
        const __m256i x = _mm256_xor_si256(load(a + i), bias);
        const __m256i y = _mm256_xor_si256(load(b + i), bias);
        const __m256i low = _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpacklo_epi8(x, y)), unbias);
        const __m256i high = _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpackhi_epi8(x, y)), unbias);
        // Unpacking and packing both work within 128-bit halves, so the bytes come back in order
        // without a permute. After the shift no lane exceeds 255, so the pack clips nothing.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_packus_epi16(_mm256_srli_epi16(low, 8), _mm256_srli_epi16(high, 8)));
    }
    return i;
}

// Does the whole blocks of one run, whose shift the caller has already added to row. count is the
// index where the run ends, not its length, and the loads from row reach at most one pixel past
// it.
int meanShifted(const std::uint8_t* own, const std::uint8_t* row, const std::uint8_t* weights, std::uint8_t* out,
                int begin, int count, bool roundUp, int pixel)
{
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i unbias = _mm256_set1_epi16(kUnbias);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi8(1);
    int i = begin;
    for (; i + 32 <= count; i += 32) {
        const __m256i w = load(weights + i);
        // This is 256 - w in a byte: w = 64 gives 192, but w = 0 gives 0 where 256 is meant, so
        // both weights vanish there and the blend below has to put the byte right.
        const __m256i rest = _mm256_sub_epi8(zero, w);
        const __m256i here = load(row + i);
        const __m256i x = _mm256_xor_si256(here, bias);
        const __m256i y = _mm256_xor_si256(load(row + i + pixel), bias);
        const __m256i low =
            _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(rest, w), _mm256_unpacklo_epi8(x, y)), unbias);
        const __m256i high =
            _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(rest, w), _mm256_unpackhi_epi8(x, y)), unbias);
        __m256i mixed = _mm256_packus_epi16(_mm256_srli_epi16(low, 8), _mm256_srli_epi16(high, 8));
        // Under a weight of 0 the pixel's own byte is taken as it is, so the next pixel's value
        // does not matter.
        mixed = _mm256_blendv_epi8(mixed, here, _mm256_cmpeq_epi8(w, zero));
        const __m256i o = load(own + i);
        // This average rounds up. Two bytes differ in their lowest bit just when their sum is odd,
        // and then rounding down is one less: 7 and 10 average to 9, and taking 1 away gives 8.
        __m256i mean = _mm256_avg_epu8(o, mixed);
        if (!roundUp) {
            mean = _mm256_sub_epi8(mean, _mm256_and_si256(_mm256_xor_si256(o, mixed), one));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), mean);
    }
    return i;
}

// The sums of each block of bytes stay in vector registers across the taps. Each sum is
// at most 255 x 256 + 128, so 16 bits hold it.
int weightedBytes(const std::uint8_t* const* bytes, const std::uint16_t* weights, int taps, int begin, int count,
                  std::uint8_t* out)
{
    const __m256i half = _mm256_set1_epi16(128);
    int i = begin;
    for (; i + 32 <= count; i += 32) {
        __m256i low = half;
        __m256i high = half;
        for (int t = 0; t < taps; ++t) {
            // Weights keep 16 bits here, so a lone weight of 256 works too: 255 x 256 = 65280
            // still fits the low 16 bits that the multiply keeps.
            const __m256i w = _mm256_set1_epi16(static_cast<short>(weights[t]));
            const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes[t] + i));
            low = _mm256_add_epi16(low, _mm256_mullo_epi16(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(in)), w));
            high = _mm256_add_epi16(high, _mm256_mullo_epi16(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(in, 1)), w));
        }
        // The pack works within 128-bit halves: put the quarters back in order.
        const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(low, 8), _mm256_srli_epi16(high, 8));
        // Packed, the quarters are low's first, high's first, low's second and high's second; 0xd8
        // picks them as 0, 2, 1, 3.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(packed, 0xd8));
    }
    return i;
}

// Eight pixels at a time: each 128-bit half drops its four alphas, and the two halves'
// twelve bytes are put side by side.
int packColours(const std::uint32_t* in, int count, std::uint8_t* out, std::uint32_t& all)
{
    const __m256i colours = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                             9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i together = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    // Limits each store to 24 of the 32 bytes, so the last block writes nothing past the 3 x count
    // bytes of out.
    const __m256i six = _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, 0, 0);
    __m256i and_ = _mm256_set1_epi32(-1);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        and_ = _mm256_and_si256(and_, p);
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(p, colours), together);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(out + 3 * i), six, packed);
    }
    // The eight lanes are folded into the caller's word, not put in its place, so the caller's
    // loop can go on with the same AND.
    alignas(32) std::uint32_t words[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(words), and_);
    for (const std::uint32_t w : words) {
        all &= w;
    }
    return i;
}

int unpackOpaque(const std::uint8_t* in, int count, std::uint32_t* out)
{
    // Limits each load to the block's 24 bytes, so the last one does not read past the end of in.
    const __m256i six = _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, 0, 0);
    // The byte shuffle cannot cross 128-bit halves, so bytes 12 to 23, the last four pixels, move
    // to the upper half first. The fourth word of each half is a filler that spread does not pick.
    const __m256i apart = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                            -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i p = _mm256_maskload_epi32(reinterpret_cast<const int*>(in + 3 * i), six);
        const __m256i words = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(p, apart), spread);
        // The shuffle leaves each word's top byte 0, so the OR sets the alpha to 255 and keeps the
        // colours.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(words, alpha));
    }
    return i;
}

} // namespace SmearRowsAvx2
