#pragma once

#include <cstdint>

// Blend's row loops (BlendLoops.h) as built for one path: plain in Blend.cpp, and in one
// file per instruction set, each built for its own (see velnor_area) and used only where
// ProcessorFeatures has it.
struct BlendKernels {
    void (*overRow)(std::uint32_t* lower, const std::uint32_t* upper, int count);
    void (*overRowScaled)(std::uint32_t* lower, const std::uint32_t* upper, int count, std::uint32_t factor);
    void (*dissolveRow)(std::uint32_t* lower, const std::uint32_t* upper, int count, std::uint32_t weight);
    void (*maskedRow)(const std::uint32_t* in, const std::uint32_t* bg, const std::uint32_t* m, std::uint32_t* out,
                      int count);
    void (*greyMaskedRow)(const std::uint32_t* in, const std::uint32_t* bg, const std::uint8_t* m, std::uint32_t* out,
                          int count);
    void (*dissolvedRow)(const std::uint32_t* from, std::uint32_t keep, std::uint32_t towardPart, std::uint32_t* out,
                         int count);
    void (*overDissolvedRow)(const std::uint32_t* from, std::uint32_t keep, std::uint32_t towardPart,
                             const std::uint32_t* top, std::uint32_t* out, int count);
    std::uint32_t (*allOfRow)(const std::uint32_t* row, int count);
};

namespace BlendAvx2 {

extern const BlendKernels kernels;

} // namespace BlendAvx2

namespace BlendAvx512 {

extern const BlendKernels kernels;
// overRow where blocks of sixteen opaque upper pixels are stored without reading the
// lower row.
void overRowOpaqueBlocks(std::uint32_t* lower, const std::uint32_t* upper, int count);

} // namespace BlendAvx512
