// Blend's row loops built for AVX2: this file alone is built for it (see velnor_area).
#include "Platform/Image/BlendPaths.h"

#include "Platform/Image/BlendLoops.h"

namespace BlendAvx2 {

void overRow(std::uint32_t* lower, const std::uint32_t* upper, int count)
{
    BlendLoops::overRow(lower, upper, count);
}

void overRowScaled(std::uint32_t* lower, const std::uint32_t* upper, int count, std::uint32_t factor)
{
    BlendLoops::overRowScaled(lower, upper, count, factor);
}

void dissolveRow(std::uint32_t* lower, const std::uint32_t* upper, int count, std::uint32_t weight)
{
    BlendLoops::dissolveRow(lower, upper, count, weight);
}

void maskedRow(const std::uint32_t* in, const std::uint32_t* bg, const std::uint32_t* m, std::uint32_t* out, int count)
{
    BlendLoops::maskedRow(in, bg, m, out, count);
}

void greyMaskedRow(const std::uint32_t* in, const std::uint32_t* bg, const std::uint8_t* m, std::uint32_t* out,
                   int count)
{
    BlendLoops::greyMaskedRow(in, bg, m, out, count);
}

void dissolvedRow(const std::uint32_t* from, std::uint32_t keep, std::uint32_t towardPart, std::uint32_t* out,
                  int count)
{
    BlendLoops::dissolvedRow(from, keep, towardPart, out, count);
}

void overDissolvedRow(const std::uint32_t* from, std::uint32_t keep, std::uint32_t towardPart, const std::uint32_t* top,
                      std::uint32_t* out, int count)
{
    BlendLoops::overDissolvedRow(from, keep, towardPart, top, out, count);
}

std::uint32_t allOfRow(const std::uint32_t* row, int count)
{
    return BlendLoops::allOfRow(row, count);
}

} // namespace BlendAvx2
