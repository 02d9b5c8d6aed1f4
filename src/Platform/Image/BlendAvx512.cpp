// Blend's row kernels for AVX-512 F and BW: this file alone is built for them (see
// velnor_area).
#include "Platform/Image/BlendPaths.h"

#include "Platform/Image/BlendLoops.h"

#include <immintrin.h>

// GCC 12's AVX-512 headers start some results from an undefined register, which it then
// warns about.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace BlendAvx512 {

constinit const BlendKernels kernels = BlendLoops::kernels();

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
                kernels.overRow(lower + blendFrom, upper + blendFrom, x - blendFrom);
            }
            _mm512_storeu_si512(lower + x, s);
            blendFrom = x + 16;
        }
    }
    kernels.overRow(lower + blendFrom, upper + blendFrom, count - blendFrom);
}

} // namespace BlendAvx512
