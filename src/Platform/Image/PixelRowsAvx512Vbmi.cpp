// PixelRows' byte table for AVX-512 with VBMI: this file alone is built for it (see
// velnor_area).
#include "Platform/Image/PixelRowsPaths.h"

#include <immintrin.h>

namespace PixelRowsAvx512Vbmi {

void mapColorBytes(std::uint32_t* row, int count, const std::uint8_t* table)
{
    // Two permutes look a byte up in either half of the table; its top bit picks one.
    const __m512i t0 = _mm512_loadu_si512(table);
    const __m512i t1 = _mm512_loadu_si512(table + 64);
    const __m512i t2 = _mm512_loadu_si512(table + 128);
    const __m512i t3 = _mm512_loadu_si512(table + 192);
    const __mmask64 alphas = 0x8888888888888888ull;
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m512i p = _mm512_loadu_si512(row + x);
        const __m512i low = _mm512_permutex2var_epi8(t0, p, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, p, t3);
        const __m512i mapped = _mm512_mask_blend_epi8(_mm512_movepi8_mask(p), low, high);
        _mm512_storeu_si512(row + x, _mm512_mask_blend_epi8(alphas, mapped, p));
    }
    for (; x < count; ++x) {
        const std::uint32_t p = row[x];
        row[x] = (p & 0xff000000u) | (std::uint32_t{table[(p >> 16) & 0xff]} << 16) |
                 (std::uint32_t{table[(p >> 8) & 0xff]} << 8) | table[p & 0xff];
    }
}

} // namespace PixelRowsAvx512Vbmi
