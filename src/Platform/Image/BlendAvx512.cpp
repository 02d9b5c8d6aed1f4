// Blend's row kernels for AVX-512 F and BW: this file alone is built for them (see
// velnor_area).
#include "Platform/Image/BlendPaths.h"

#include "Platform/Image/BlendLoops.h"

#include <immintrin.h>

// GCC 12's AVX-512 headers start some results from an undefined register, which it then
// warns about.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace BlendAvx512 {

void overRow(std::uint32_t* lower, const std::uint32_t* upper, int count)
{
    BlendLoops::overRow(lower, upper, count);
}

void overRowScaled(std::uint32_t* lower, const std::uint32_t* upper, int count, std::uint32_t factor)
{
    BlendLoops::overRowScaled(lower, upper, count, factor);
}

void dissolveRow(std::uint32_t* lower, const std::uint32_t* upper, int count, std::uint32_t weight)
{
    BlendLoops::dissolveRow(lower, upper, count, weight);
}

void maskedRow(const std::uint32_t* in, const std::uint32_t* bg, const std::uint32_t* m, std::uint32_t* out, int count)
{
    BlendLoops::maskedRow(in, bg, m, out, count);
}

void greyMaskedRow(const std::uint32_t* in, const std::uint32_t* bg, const std::uint8_t* m, std::uint32_t* out,
                   int count)
{
    BlendLoops::greyMaskedRow(in, bg, m, out, count);
}

void dissolvedRow(const std::uint32_t* from, std::uint32_t keep, std::uint32_t towardPart, std::uint32_t* out,
                  int count)
{
    BlendLoops::dissolvedRow(from, keep, towardPart, out, count);
}

void overDissolvedRow(const std::uint32_t* from, std::uint32_t keep, std::uint32_t towardPart, const std::uint32_t* top,
                      std::uint32_t* out, int count)
{
    BlendLoops::overDissolvedRow(from, keep, towardPart, top, out, count);
}

std::uint32_t allOfRow(const std::uint32_t* row, int count)
{
    return BlendLoops::allOfRow(row, count);
}

// overRow where blocks of sixteen opaque upper pixels, which give themselves, are stored
// without reading the lower row: most of an opaque layer, and all of a blurred one's middle.
void overRowOpaqueBlocks(std::uint32_t* lower, const std::uint32_t* upper, int count)
{
    const __m512i opaque = _mm512_set1_epi32(static_cast<int>(0xff000000u));
    int blendFrom = 0;
    for (int x = 0; x + 16 <= count; x += 16) {
        const __m512i s = _mm512_loadu_si512(upper + x);
        if (_mm512_cmplt_epu32_mask(s, opaque) == 0) {
            if (x > blendFrom) {
                BlendLoops::overRow(lower + blendFrom, upper + blendFrom, x - blendFrom);
            }
            _mm512_storeu_si512(lower + x, s);
            blendFrom = x + 16;
        }
    }
    BlendLoops::overRow(lower + blendFrom, upper + blendFrom, count - blendFrom);
}

} // namespace BlendAvx512
