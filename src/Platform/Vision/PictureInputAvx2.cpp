#include "Platform/Vision/PictureInputKernels.h"

namespace PictureInputKernels {

void addRowAvx2(const std::uint8_t* __restrict bytes, int count, float share, bool first, float* __restrict sums)
{
    addRowLoop(bytes, count, share, first, sums);
}

} // namespace PictureInputKernels
