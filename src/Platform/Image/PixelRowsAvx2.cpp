// PixelRows' loops built for AVX2: this file alone is built for it (see velnor_area).
#include "Platform/Image/PixelRowsPaths.h"

#include "Platform/Image/PixelRowsLoops.h"

constinit const PixelRowsKernels PixelRowsAvx2::kernels = PixelRowsLoops::kernels();
