#include "Effects/CubeLUTWide.h"

// The table look-up eight pixels at a time: two pixels a register, through the rearranged
// table, each half doing what the plain lookup does for its pixel, so the bytes are the same.
namespace CubeLUTKernels {
namespace {

// Eight opaque pixels through the table, as bytes in the pixels' order.
template <class Stride>
__attribute__((always_inline)) inline __m256i eightBytes(const Transposed::Steps& steps, Stride stride,
                                                         const std::uint8_t* source)
{
    // Four pairs, packed back into pixels (words of pixels 0 2 | 1 3 and 4 6 | 5 7,
    // then bytes of 0 2 4 6 | 1 3 5 7).
    const __m256i p01 = pairBytes(steps, stride, source, source + 4);
    const __m256i p23 = pairBytes(steps, stride, source + 8, source + 12);
    const __m256i p45 = pairBytes(steps, stride, source + 16, source + 20);
    const __m256i p67 = pairBytes(steps, stride, source + 24, source + 28);
    const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(p01, p23), _mm256_packus_epi32(p45, p67));
    return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// One row in blocks of eight. A block like the pixel before it is a run going on; a block
// of opaque pixels is looked up as it is, any other straightened first and premultiplied
// after.
template <class Stride>
void applyRowAvx2(const Transposed& table, Stride stride, const Lookup& direct, const Reciprocals& reciprocals,
                  std::uint8_t* px, int width)
{
    const __m256i alphaOnly = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    const __m256i lastLane = _mm256_set1_epi32(7);
    // The previous pixel in and out, in every lane; transparent black stays as it is.
    __m256i lastIn = _mm256_setzero_si256();
    __m256i lastOut = _mm256_setzero_si256();
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        std::uint8_t* const here = px + 4 * static_cast<std::ptrdiff_t>(x);
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(here));
        if (_mm256_testz_si256(_mm256_xor_si256(in, lastIn), _mm256_xor_si256(in, lastIn))) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(here), lastOut);
            continue;
        }
        __m256i out;
        if (_mm256_testc_si256(in, alphaOnly)) {
            out = eightBytes(table.steps, stride, here);
        } else {
            alignas(32) std::uint8_t straight[32];
            straightened(here, reciprocals, straight);
            out = premultipliedBlock(eightBytes(table.steps, stride, straight), in);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(here), out);
        lastIn = _mm256_permutevar8x32_epi32(in, lastLane);
        lastOut = _mm256_permutevar8x32_epi32(out, lastLane);
    }
    applyRest(direct, reciprocals, px, x, width, static_cast<std::uint32_t>(_mm256_cvtsi256_si32(lastIn)),
              static_cast<std::uint32_t>(_mm256_cvtsi256_si32(lastOut)));
}

} // namespace

void applyRowsAvx2(const Transposed& table, const Lookup& direct, const Reciprocals& reciprocals,
                   const BGRAImageView& image)
{
    withStrides(table, [&](auto stride) {
        for (int y = 0; y < image.height; ++y)
            applyRowAvx2(table, stride, direct, reciprocals, image.pixels + y * image.bytesPerLine, image.width);
    });
}

} // namespace CubeLUTKernels
