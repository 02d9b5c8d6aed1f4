/*
 * Gives the shared mean loop a linkable AVX-512 entry point; pixels must be above zero.
 */
#include "Platform/Vision/NeuralOpsLoops.h"

namespace NeuralOps::Loops {

void wholeMeanAvx512(const float* __restrict values, long pixels, int channels, float* __restrict partial,
                     float* __restrict mean)
{
    wholeMeanLoop(values, pixels, channels, partial, mean);
}

} // namespace NeuralOps::Loops
