/*
 * Builds the shared smoothing loop for AVX2; call it only after checking that the processor has
 * it.
 */
#include "Compositor/PersonMaskSmoothing.h"

#include "Compositor/PersonMaskSmoothingLoop.h"

namespace PersonMaskSmoothing {

bool smoothIntoAvx2(float* __restrict smoothed, const float* __restrict fresh, std::size_t count)
{
    return smoothIntoLoop(smoothed, fresh, count);
}

} // namespace PersonMaskSmoothing
