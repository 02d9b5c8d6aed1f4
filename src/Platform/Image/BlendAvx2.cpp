// Blend's row loops built for AVX2: this file alone is built for it (see velnor_area).
#include "Platform/Image/BlendPaths.h"

#include "Platform/Image/BlendLoops.h"

constinit const BlendKernels BlendAvx2::kernels = BlendLoops::kernels();
