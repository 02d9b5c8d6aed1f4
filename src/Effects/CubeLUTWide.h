#pragma once

#include "Effects/CubeLUTKernels.h"

#include <immintrin.h>

// The eight-lane steps that CubeLUTAvx2.cpp and CubeLUTAvx512.cpp share, built with each
// file's own flags. Local to each file that includes them (static).
namespace CubeLUTKernels {

// a + (b - a)·t on eight lanes: mix() for two entries at once.
__attribute__((always_inline)) static inline __m256 mix8(__m256 a, __m256 b, __m256 t)
{
    return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), t));
}

// One opaque pixel through the rearranged table up to the blend along blue: the lower blue
// point's result in the low half, the upper one's in the high half. p points at the
// pixel's bytes (blue, green, red, alpha).
template <class Stride>
__attribute__((always_inline)) static inline __m256 greenMixed(const Transposed::Steps& s, Stride stride,
                                                               const std::uint8_t* p)
{
    const std::uint32_t b = p[0], g = p[1], r = p[2];
    const float* e = reinterpret_cast<const float*>(s.redRow[r] + std::size_t{s.greenOffset[g] + s.blueOffset[b]});
    // Along red, at the lower and the upper green point.
    const __m256 fr = _mm256_broadcast_ss(&s.red[r]);
    const __m256 lower = mix8(_mm256_loadu_ps(e), _mm256_loadu_ps(e + stride.red), fr);
    const __m256 upper = mix8(_mm256_loadu_ps(e + stride.green), _mm256_loadu_ps(e + stride.green + stride.red), fr);
    // Along green.
    return mix8(lower, upper, _mm256_broadcast_ss(&s.green[g]));
}

// Two opaque pixels, one per half of the processor's eight lanes, rounded to bytes as
// toBytes does. Each half does what Lookup does for its pixel, operation for operation
// (along red, then green, then blue), so the bytes are the same.
template <class Stride>
__attribute__((always_inline)) static inline __m256i pairBytes(const Transposed::Steps& s, Stride stride,
                                                               const std::uint8_t* p, const std::uint8_t* q)
{
    const __m256 a = greenMixed(s, stride, p);
    const __m256 b = greenMixed(s, stride, q);
    // Along blue, pixel A low and B high.
    const __m256 fb = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_broadcast_ss(&s.blue[p[0]])),
                                           _mm_broadcast_ss(&s.blue[q[0]]), 1);
    __m256 v = mix8(_mm256_permute2f128_ps(a, b, 0x20), _mm256_permute2f128_ps(a, b, 0x31), fb);
    // toBytes, with the clamp at 0 left to the saturating packs: a negative result scales
    // and rounds to 0 or below, a NaN (which the minimum keeps, being its second operand)
    // converts to the most negative integer.
    v = _mm256_min_ps(_mm256_set1_ps(1.0f), v);
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

// premultiply() on sixteen words at once: c·a + 128, then (t + t / 256) / 256.
__attribute__((always_inline)) static inline __m256i premultipliedWords(__m256i color, __m256i alpha)
{
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(color, alpha), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// A block's looked-up pixels premultiplied again on words. The looked-up alpha, 255, comes
// out as the pixel's own; opaque pixels come out as looked up; transparent ones are put
// back as they were.
__attribute__((always_inline)) static inline __m256i premultipliedBlock(__m256i out, __m256i in)
{
    const __m256i alphaWords = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1, 3, -1,
                                                3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = premultipliedWords(_mm256_unpacklo_epi8(out, zero), _mm256_shuffle_epi8(in, alphaWords));
    const __m256i high =
        premultipliedWords(_mm256_unpackhi_epi8(out, zero), _mm256_shuffle_epi8(_mm256_srli_si256(in, 8), alphaWords));
    const __m256i transparent =
        _mm256_cmpeq_epi32(_mm256_and_si256(in, _mm256_set1_epi32(static_cast<int>(0xff000000u))), zero);
    return _mm256_blendv_epi8(_mm256_packus_epi16(low, high), in, transparent);
}

} // namespace CubeLUTKernels
