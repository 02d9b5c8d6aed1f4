#include "Effects/CubeLUTWide.h"

namespace CubeLUTKernels {
namespace {

// Where the processor has AVX-512 the same work goes two pixels to a register: each
// 256-bit half does for its pixel what a whole register does in CubeLUTAvx2.cpp, operation
// for operation, so the bytes are the same with about a quarter fewer instructions. (GCC 12's
// AVX-512 headers start some results from an undefined register, which it then warns about.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((always_inline)) inline __m512 mix16(__m512 a, __m512 b, __m512 t)
{
    return _mm512_add_ps(a, _mm512_mul_ps(_mm512_sub_ps(b, a), t));
}

// Eight floats at p in the low half, eight at q in the high one.
__attribute__((always_inline)) inline __m512 halves(const float* p, const float* q)
{
    return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_loadu_pd(reinterpret_cast<const double*>(p))),
                                               _mm256_loadu_pd(reinterpret_cast<const double*>(q)), 1));
}

// Two pixels' results up to the blend along blue: pixel p's lower and upper blue point in
// the low half, q's in the high one.
template <class Stride>
__attribute__((always_inline)) inline __m512 greenMixedTwo(const Transposed::Steps& s, Stride stride,
                                                           const std::uint8_t* p, const std::uint8_t* q)
{
    const std::uint32_t pb = p[0], pg = p[1], pr = p[2];
    const std::uint32_t qb = q[0], qg = q[1], qr = q[2];
    const float* e = reinterpret_cast<const float*>(s.redRow[pr] + std::size_t{s.greenOffset[pg] + s.blueOffset[pb]});
    const float* f = reinterpret_cast<const float*>(s.redRow[qr] + std::size_t{s.greenOffset[qg] + s.blueOffset[qb]});
    const __m512 fr = _mm512_mask_broadcastss_ps(_mm512_set1_ps(s.red[pr]), 0xff00, _mm_load_ss(&s.red[qr]));
    const __m512 lower = mix16(halves(e, f), halves(e + stride.red, f + stride.red), fr);
    const __m512 upper =
        mix16(halves(e + stride.green, f + stride.green), halves(e + stride.green + stride.red, f + stride.green + stride.red), fr);
    const __m512 fg = _mm512_mask_broadcastss_ps(_mm512_set1_ps(s.green[pg]), 0xff00, _mm_load_ss(&s.green[qg]));
    return mix16(lower, upper, fg);
}

// Four pixels, one per 128-bit lane, rounded as pairBytes rounds.
template <class Stride>
__attribute__((always_inline)) inline __m512i fourInts(const Transposed::Steps& s, Stride stride, const std::uint8_t* p)
{
    const __m512 ab = greenMixedTwo(s, stride, p, p + 4);
    const __m512 cd = greenMixedTwo(s, stride, p + 8, p + 12);
    // Lanes of ab and cd: lower and upper blue point of the first pixel, then of the second.
    const __m512 lowerBlue = _mm512_shuffle_f32x4(ab, cd, _MM_SHUFFLE(2, 0, 2, 0));
    const __m512 upperBlue = _mm512_shuffle_f32x4(ab, cd, _MM_SHUFFLE(3, 1, 3, 1));
    __m512 fb = _mm512_set1_ps(s.blue[p[0]]);
    fb = _mm512_mask_broadcastss_ps(fb, 0x00f0, _mm_load_ss(&s.blue[p[4]]));
    fb = _mm512_mask_broadcastss_ps(fb, 0x0f00, _mm_load_ss(&s.blue[p[8]]));
    fb = _mm512_mask_broadcastss_ps(fb, 0xf000, _mm_load_ss(&s.blue[p[12]]));
    __m512 v = mix16(lowerBlue, upperBlue, fb);
    v = _mm512_min_ps(_mm512_set1_ps(1.0f), v);
    return _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(v, _mm512_set1_ps(255.0f)), _mm512_set1_ps(0.5f)));
}

// Sixteen opaque pixels, as bytes in the pixels' order.
template <class Stride>
__attribute__((always_inline)) inline __m512i sixteenBytes(const Transposed::Steps& steps, Stride stride,
                                                           const std::uint8_t* source)
{
    // Pixels 0-3, 4-7, 8-11 and 12-15 one per lane; packed, lane i holds pixels i, i + 4,
    // i + 8 and i + 12.
    const __m512i first = _mm512_packus_epi32(fourInts(steps, stride, source), fourInts(steps, stride, source + 16));
    const __m512i second =
        _mm512_packus_epi32(fourInts(steps, stride, source + 32), fourInts(steps, stride, source + 48));
    return _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15),
                                    _mm512_packus_epi16(first, second));
}

// As applyRowAvx2, sixteen pixels at a time.
template <class Stride>
void applyRowAvx512(const Transposed& table, Stride stride, const Lookup& direct, const Reciprocals& reciprocals,
                    std::uint8_t* px, int width)
{
    const __m512i alphaOnly = _mm512_set1_epi32(static_cast<int>(0xff000000u));
    const __m512i lastLane = _mm512_set1_epi32(15);
    __m512i lastIn = _mm512_setzero_si512();
    __m512i lastOut = _mm512_setzero_si512();
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        std::uint8_t* const here = px + 4 * static_cast<std::ptrdiff_t>(x);
        const __m512i in = _mm512_loadu_si512(here);
        if (_mm512_cmpneq_epi32_mask(in, lastIn) == 0) {
            _mm512_storeu_si512(here, lastOut);
            continue;
        }
        __m512i out;
        if (_mm512_cmpneq_epi32_mask(_mm512_and_si512(in, alphaOnly), alphaOnly) == 0) {
            out = sixteenBytes(table.steps, stride, here);
        } else {
            alignas(64) std::uint8_t straight[64];
            straightened(here, reciprocals, straight);
            straightened(here + 32, reciprocals, straight + 32);
            const __m512i looked = sixteenBytes(table.steps, stride, straight);
            const __m256i low = premultipliedBlock(_mm512_castsi512_si256(looked), _mm512_castsi512_si256(in));
            const __m256i high =
                premultipliedBlock(_mm512_extracti64x4_epi64(looked, 1), _mm512_extracti64x4_epi64(in, 1));
            out = _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
        }
        _mm512_storeu_si512(here, out);
        lastIn = _mm512_permutexvar_epi32(lastLane, in);
        lastOut = _mm512_permutexvar_epi32(lastLane, out);
    }
    applyRest(direct, reciprocals, px, x, width, static_cast<std::uint32_t>(_mm512_cvtsi512_si32(lastIn)),
              static_cast<std::uint32_t>(_mm512_cvtsi512_si32(lastOut)));
}

#pragma GCC diagnostic pop

} // namespace

void applyRowsAvx512(const Transposed& table, const Lookup& direct, const Reciprocals& reciprocals,
                     const BGRAImageView& image)
{
    withStrides(table, [&](auto stride) {
        for (int y = 0; y < image.height; ++y)
            applyRowAvx512(table, stride, direct, reciprocals, image.pixels + y * image.bytesPerLine, image.width);
    });
}

} // namespace CubeLUTKernels
