#include "Platform/Vision/NeuralKernels.h"

#include "Platform/Vision/NeuralKernels512.h"
#include "Support/ProcessorFeatures.h"

// The kernels themselves are in NeuralKernelsAvx2Fma.cpp and NeuralKernelsAvx512.cpp, each
// built for its instruction set; only these questions are asked on any processor.
bool NeuralKernels::available()
{
    return ProcessorFeatures::hasAvx2Fma();
}

bool NeuralKernels512::available()
{
    return ProcessorFeatures::hasAvx512() && ProcessorFeatures::hasAvx2Fma();
}
