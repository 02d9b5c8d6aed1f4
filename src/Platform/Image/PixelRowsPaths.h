/*
 * Ties callers of the row loops to separately built copies of them. The kernel table carries one
 * build's loops as plain function pointers, so the choice of instruction set comes down to which
 * table is read. AVX2 offers such a table, while the two AVX-512 namespaces offer single functions
 * that are called by name. A caller has to know that the processor has the instruction set before
 * it calls through any of them.
 */
#pragma once

#include <cstdint>

// PixelRows' loops (PixelRowsLoops.h) as built for one path: plain in PixelRows.cpp, and in
// one file per instruction set, each built for its own (see velnor_area) and used only
// where ProcessorFeatures has it.
struct PixelRowsKernels {
    // PixelRowsLoops::kernels() fills the fields by position, so both lists must keep the same
    // order. fringeRun and fringeOpaqueRun share a signature, as do lerpRows and lerpRowsRedBlue:
    // swapping either pair in one list would still compile and run the wrong loop.
    void (*lerpRows)(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t w, std::uint32_t* out, int count);
    void (*softSteps)(float cx, float dy2, float start, float scale, int x0, int count, std::uint32_t* steps);
    // Works in place on what softSteps wrote. Steps must not exceed 1024, as the unsigned 1024 -
    // step would wrap; step 512 gives (512 * 255 + 512) >> 10 = 128.
    void (*descendingLevels)(std::uint32_t* steps, int count);
    void (*spotlightRun)(const std::uint32_t* in, std::uint32_t* out, const std::uint32_t* levels, int count,
                         std::uint32_t fill);
    void (*spotlightOuterRun)(const std::uint32_t* in, std::uint32_t* out, int count, std::uint32_t level,
                              std::uint32_t fill);
    void (*overRun)(const std::uint32_t* in, std::uint32_t* out, const std::uint32_t* colors, int count);
    void (*overOuterRun)(const std::uint32_t* in, std::uint32_t* out, int count, std::uint32_t s);
    void (*spreadRow)(std::uint32_t* row, int count, float g);
    void (*lerpRowsRedBlue)(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t w, std::uint32_t* out,
                            int count);
    void (*fringeRun)(const std::uint32_t* red, const std::uint32_t* redWeights, const std::uint32_t* blue,
                      const std::uint32_t* blueWeights, const std::uint32_t* green, std::uint32_t* out, int count);
    void (*fringeOpaqueRun)(const std::uint32_t* red, const std::uint32_t* redWeights, const std::uint32_t* blue,
                            const std::uint32_t* blueWeights, const std::uint32_t* green, std::uint32_t* out, int count);
    void (*focusRun)(const std::uint32_t* in, const std::uint32_t* blurred, const std::uint32_t* levels,
                     std::uint32_t* out, int count);
    void (*focusRingRun)(const std::uint32_t* in, const std::uint32_t* lower, const std::uint32_t* upper,
                         std::uint32_t weight, float cx, float dy2, float start, float scale, int x0, int count,
                         std::uint32_t* out);
    void (*blueBytes)(const std::uint32_t* in, std::uint8_t* out, int count);
};

namespace PixelRowsAvx2 {

// Constant-initialised where it is defined, so it can be read even while other static objects are
// still being set up.
extern const PixelRowsKernels kernels;

} // namespace PixelRowsAvx2

// The loops that take sixteen lanes where the processor has them.
namespace PixelRowsAvx512 {

void lerpRows(const std::uint32_t* __restrict a, const std::uint32_t* __restrict b, std::uint32_t w,
              std::uint32_t* __restrict out, int count);
void spreadRow(std::uint32_t* row, int count, float g);
// A weight of 256 is handled by taking upper for both rows with weight 0, because 256 * 128 =
// 32768 does not fit a signed 16-bit lane.
void focusRingRun(const std::uint32_t* in, const std::uint32_t* lower, const std::uint32_t* upper, std::uint32_t weight,
                  float cx, float dy2, float start, float scale, int x0, int count, std::uint32_t* out);
void fringeRun(const std::uint32_t* red, const std::uint32_t* redWeights, const std::uint32_t* blue,
               const std::uint32_t* blueWeights, const std::uint32_t* green, std::uint32_t* out, int count);
void lerpRowsRedBlue(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t w, std::uint32_t* out, int count);
// Writes whole blocks of sixteen with streaming stores, which are weakly ordered: the caller must
// fence before another thread relies on out.
void fringeOpaqueRun(const std::uint32_t* red, const std::uint32_t* redWeights, const std::uint32_t* blue,
                     const std::uint32_t* blueWeights, const std::uint32_t* green, std::uint32_t* out, int count);

} // namespace PixelRowsAvx512

// With VBMI's byte permutes.
namespace PixelRowsAvx512Vbmi {

// Each colour byte c of row replaced by table[c] (256 entries), alpha kept.
void mapColorBytes(std::uint32_t* row, int count, const std::uint8_t* table);

} // namespace PixelRowsAvx512Vbmi
