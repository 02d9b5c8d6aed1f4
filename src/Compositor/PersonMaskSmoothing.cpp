/*
 * Picks the smoothing path by what the processor reports. The widest is asked for first, since a
 * processor with AVX-512 would otherwise stop at the AVX2 path.
 */
#include "Compositor/PersonMaskSmoothing.h"

#include "Compositor/PersonMaskSmoothingLoop.h"
#include "Support/ProcessorFeatures.h"

namespace PersonMaskSmoothing {

bool smoothInto(float* __restrict smoothed, const float* __restrict fresh, std::size_t count)
{
    if (ProcessorFeatures::hasAvx512()) {
        return smoothIntoAvx512(smoothed, fresh, count);
    }
    if (ProcessorFeatures::hasAvx2()) {
        return smoothIntoAvx2(smoothed, fresh, count);
    }
    return smoothIntoLoop(smoothed, fresh, count);
}

} // namespace PersonMaskSmoothing
