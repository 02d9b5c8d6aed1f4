/*
 * Gives mixRowLoop a separately built body, which mixRow picks on processors with AVX2 but not
 * AVX-512.
 */
#include "Platform/Vision/ProbabilityMaskKernels.h"

namespace ProbabilityMaskKernels {

void mixRowAvx2(const float* __restrict upper, const float* __restrict lower, float fraction,
                std::uint8_t* __restrict out, int count)
{
    mixRowLoop(upper, lower, fraction, out, count);
}

} // namespace ProbabilityMaskKernels
