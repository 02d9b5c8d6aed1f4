#pragma once

#include <cstdint>

// ScaleRows' loops (ScaleRowsLoops.h) as built for one path: plain in ScaleRows.cpp, and in
// one file per instruction set, each built for its own (see velnor_area) and used only
// where ProcessorFeatures has it.
struct ScaleRowsKernels {
    void (*collapseFour)(const std::uint32_t* rb, const std::uint32_t* ag, int n, std::uint32_t* out);
    void (*widenTwice)(const std::uint32_t* padded, int n, std::uint32_t* out);
    void (*widenFourTimes)(const std::uint32_t* padded, int n, std::uint32_t* out);
    void (*widenEightTimes)(const std::uint32_t* padded, int n, std::uint32_t* out);
    void (*collapseTwoBytes)(const std::uint16_t* sums, int n, int shift, std::uint32_t* out);
    void (*collapseEightBytes)(const std::uint16_t* sums, int n, int shift, std::uint32_t* out);
    void (*accumulateRow)(const std::uint32_t* row, int count, bool first, std::uint32_t* rb, std::uint32_t* ag);
};

namespace ScaleRowsAvx2 {

extern const ScaleRowsKernels kernels;
// Byte sums of blocks of four (sixteen a pixel) averaged into n pixels.
void collapseFourBytes(const std::uint16_t* sums, int n, std::uint32_t* out);

} // namespace ScaleRowsAvx2

// The loops that take sixteen lanes where the processor has them.
namespace ScaleRowsAvx512 {

void widenTwice(const std::uint32_t* __restrict padded, int n, std::uint32_t* __restrict out);
void widenFourTimes(const std::uint32_t* __restrict padded, int n, std::uint32_t* __restrict out);
void widenEightTimes(const std::uint32_t* __restrict padded, int n, std::uint32_t* __restrict out);
// ScaleRowsLoops' collapseEightBytes four pixels at a time: the pixels done (n rounded down
// to a multiple of four).
int collapseEightBytes(const std::uint16_t* sums, int n, int shift, std::uint32_t* out);
// ScaleRowsAvx2::collapseFourBytes four pixels at a time: the pixels done (n rounded down
// to a multiple of four).
int collapseFourBytes(const std::uint16_t* sums, int n, std::uint32_t* out);
// ScaleRows::reduceFour's whole blocks four pixels at a time: the pixels done (n rounded
// down to a multiple of four).
int reduceFour(const std::uint32_t* r0, const std::uint32_t* r1, const std::uint32_t* r2, const std::uint32_t* r3,
               int n, std::uint32_t* out);

} // namespace ScaleRowsAvx512
