#pragma once

#include "Platform/Image/SmearRows.h"

#include <cstdint>
#include <span>

// The motion blurs' row kernels for wider lanes, one file per instruction set, each built
// for its own (see velnor_area) and called only where ProcessorFeatures has it; each works
// in whole blocks and returns where it stopped, SmearRows.cpp's plain loops doing the rest.
//
// The vector kernels weigh two bytes at once with the byte multiply-add: unsigned weights
// (256 - w, w) against the bytes less 128 as signed ones. A sum is then
// a (256 - w) + b w - 32768, which 16 signed bits hold exactly, and adding
// 32768 + 128 in wrapping 16-bit lanes gives back the rounded sum of the plain formula.
// The multiply-add and the pack both work within 128-bit lanes, so bytes interleaved by
// the unpacks come back in order. A weight of 0 has no unsigned byte 256 - w and is left
// to the caller or masked.
namespace SmearRowsKernels {

constexpr short kUnbias = static_cast<short>(32768 + 128);

} // namespace SmearRowsKernels

namespace SmearRowsAvx2 {

int mixRows(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t w, std::uint8_t* out, int begin, int count);
// Bytes begin ... of one run, read from row (the run's shift applied).
int meanShifted(const std::uint8_t* own, const std::uint8_t* row, const std::uint8_t* weights, std::uint8_t* out,
                int begin, int count, bool roundUp, int pixel);
int weightedBytes(const std::uint8_t* const* bytes, const std::uint16_t* weights, int taps, int begin, int count,
                  std::uint8_t* out);
// Whole blocks of pixels from the start; all is ANDed with each packed word.
int packColours(const std::uint32_t* in, int count, std::uint8_t* out, std::uint32_t& all);
int unpackOpaque(const std::uint8_t* in, int count, std::uint32_t* out);

} // namespace SmearRowsAvx2

namespace SmearRowsAvx512 {

int mixRows(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t w, std::uint8_t* out, int count);
// Every run whole.
void meanShifted(const std::uint8_t* own, const std::uint8_t* row, const std::uint8_t* weights,
                 std::span<const SmearRows::ShiftedRun> runs, std::uint8_t* out, bool roundUp, int pixel);
int weightedBytes(const std::uint8_t* const* bytes, const std::uint16_t* weights, int taps, int count,
                  std::uint8_t* out);

} // namespace SmearRowsAvx512

namespace SmearRowsAvx512Vbmi {

// SmearRows::shiftedBlocks, and meanShiftedOfMix whole from them.
void shiftedBlocks(const std::uint8_t* weights, std::span<const SmearRows::ShiftedRun> runs,
                   SmearRows::ShiftedBlocks& tables);
void meanShiftedOfMix(const std::uint8_t* own, const std::uint8_t* a, const std::uint8_t* b, std::uint16_t w, int count,
                      const SmearRows::ShiftedBlocks& tables, std::span<const SmearRows::ShiftedRun> runs,
                      std::uint8_t* out, bool roundUp, int pixel, const void* fetch, int fetchBytes);
// The taps two at a time: words hold each pair's weights (under 256) as bytes, unbias is
// 128 times the weights' total plus 128.
int weightedPairs(const std::uint8_t* const* bytes, const std::uint16_t* words, int taps, std::uint16_t unbias,
                  int count, std::uint8_t* out);
// As weightedPairs where each pair's weights sum to at most 128, each under 128.
int weightedLightPairs(const std::uint8_t* const* bytes, const std::uint16_t* words, int taps, int count,
                       std::uint8_t* out);
// Whole blocks of 64 pixels of 3 bytes, weighed as weightedPairs (or weightedLightPairs,
// unbias then 128) and written as opaque words.
int weightedOpaque(const std::uint8_t* const* bytes, const std::uint16_t* words, int taps, std::uint16_t unbias,
                   bool light, int pixels, std::uint32_t* out);
// As SmearRowsAvx2's.
int packColours(const std::uint32_t* in, int count, std::uint8_t* out, std::uint32_t& all);
int unpackOpaque(const std::uint8_t* in, int count, std::uint32_t* out);

} // namespace SmearRowsAvx512Vbmi
