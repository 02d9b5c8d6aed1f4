// ScaleRows' kernels for AVX2: this file alone is built for it (see velnor_area).
#include "Platform/Image/ScaleRowsPaths.h"

#include "Platform/Image/ScaleRowsLoops.h"

#include <immintrin.h>

namespace ScaleRowsAvx2 {

using Pixel = std::uint32_t;

constinit const ScaleRowsKernels kernels = ScaleRowsLoops::kernels();

// Channel sums of factor x factor blocks averaged into pixels, the last column repeated
// past the end: lanes of 16 bits hold up to 16 x 16 channel values.
void collapseFourBytes(const std::uint16_t* sums, int n, Pixel* out)
{
    // One block of four pixels is sixteen sums: the halves added, then the quarters.
    const __m128i eight = _mm_set1_epi16(8);
    for (int i = 0; i < n; ++i) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + 16 * i));
        const __m128i pairs = _mm_add_epi16(_mm256_castsi256_si128(block), _mm256_extracti128_si256(block, 1));
        const __m128i total = _mm_add_epi16(pairs, _mm_unpackhi_epi64(pairs, pairs));
        const __m128i averaged = _mm_srli_epi16(_mm_add_epi16(total, eight), 4);
        out[i] = static_cast<Pixel>(_mm_cvtsi128_si32(_mm_packus_epi16(averaged, averaged)));
    }
}

} // namespace ScaleRowsAvx2
