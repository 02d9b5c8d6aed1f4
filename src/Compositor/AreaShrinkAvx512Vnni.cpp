// The area shrink's columns kernel for AVX-512 with VNNI: this file alone is built for it
// (see velnor_area).

// GCC 12's AVX-512 headers start some results from an undefined register, which it then
// warns about.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "Compositor/AreaShrinkKernels.h"
#include "Compositor/AreaShrinkWide.h"

#include <immintrin.h>

namespace AreaShrinkAvx512Vnni {

// AreaShrinkAvx512's, each multiply-add summing into the rounding's half as it goes.
void mixThreeColumns(const std::int16_t* const* mixed, int rowCount, const int* windows,
                     const AreaShrinkAvx512::GroupTable* groups, int width, std::uint8_t* const* outs)
{
    const __m512i half = AreaShrinkWide::columnHalf();
    const auto sum = [half](__m512i pairs, __m512i firstTwo, __m512i thirds, __m512i third) {
        return _mm512_dpwssd_epi32(_mm512_dpwssd_epi32(half, pairs, firstTwo), thirds, third);
    };
    if (rowCount == 2) {
        AreaShrinkWide::mixThreeColumns<2>(mixed, windows, groups, width, outs, sum);
    } else {
        AreaShrinkWide::mixThreeColumns<1>(mixed, windows, groups, width, outs, sum);
    }
}

} // namespace AreaShrinkAvx512Vnni
