#include "Platform/Vision/PictureInputKernels.h"

namespace PictureInputKernels {

void addRowAvx2(const std::uint8_t* __restrict bytes, int count, std::int32_t weight, bool first,
                std::int32_t* __restrict sums)
{
    addRowLoop(bytes, count, weight, first, sums);
}

void levelRowAvx2(const std::int32_t* __restrict sums, int count, int shift, std::int16_t* __restrict steps)
{
    levelRowLoop(sums, count, shift, steps);
}

} // namespace PictureInputKernels
