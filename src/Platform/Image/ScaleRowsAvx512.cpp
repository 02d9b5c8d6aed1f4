// ScaleRows' loops built for AVX-512 F and BW: this file alone is built for it (see
// velnor_area).
#include "Platform/Image/ScaleRowsPaths.h"

#include "Platform/Image/ScaleRowsLoops.h"

namespace ScaleRowsAvx512 {

using Pixel = std::uint32_t;

void widenTwice(const Pixel* __restrict padded, int n, Pixel* __restrict out)
{
    ScaleRowsLoops::widenTwice(padded, n, out);
}

void widenFourTimes(const Pixel* __restrict padded, int n, Pixel* __restrict out)
{
    ScaleRowsLoops::widenFourTimes(padded, n, out);
}

} // namespace ScaleRowsAvx512
