#pragma once

#include <cstdint>

// The Gaussian blur's kernels for wider lanes, one file per instruction set, each built for
// its own (see velnor_area) and called only where ProcessorFeatures has it. Each works
// in whole blocks from where it is told to start and returns where it stopped; the plain
// loops of BlurRows.cpp and BlurPyramid.cpp do the rest, with the same integer sums, so every
// path gives the same bytes.
namespace BlurKernels {

// How many output rows the row-mixing kernels make at once.
constexpr int kRowsAtOnce = 4;

} // namespace BlurKernels

namespace BlurAvx2 {

// Bytes 0 ... of a row of step-byte pixels (neighbours at hand) filtered along itself.
int across(const std::uint8_t* bytes, int count, int step, const std::uint16_t* weights, int reach, std::uint16_t* out);
// Output bytes begin ... from the 2 reach + 1 rows of sums about them.
int downRows(const std::uint16_t* const* rows, int reach, const std::uint16_t* weights, int begin, int count,
             std::uint8_t* out);
// A row pair of 4-byte pixels halved, eight output pixels at a time.
int halvedRow(const std::uint8_t* upper, const std::uint8_t* lower, int pixels, std::uint8_t* out);
// BlurLoops' widenedRow (step 1 or 4), mixedRows and halvedGreyRow, whole rows.
void widenedRow(int step, const std::uint8_t* in, int width, std::int16_t* out);
void mixedRows(const std::int16_t* near, const std::int16_t* far, int nearWeight, int farWeight, int count,
               std::uint8_t* out);
void halvedGreyRow(const std::uint8_t* upper, const std::uint8_t* lower, int pixels, std::uint8_t* out);
// BlurPyramid.cpp's quadrupledRow of a row of 4-byte pixels from pixel 1 on, four at a time;
// returns the first pixel not done.
int quadrupledRow(const std::uint8_t* in, int width, std::int16_t* out);

} // namespace BlurAvx2

namespace BlurAvx512 {

int across(const std::uint8_t* bytes, int count, int step, const std::uint16_t* weights, int reach, std::uint16_t* out);
int downRows(const std::uint16_t* const* rows, int reach, const std::uint16_t* weights, int begin, int count,
             std::uint8_t* out);
// downRows for kRowsAtOnce output rows at once, from the 2 reach + kRowsAtOnce rows of sums
// about them.
int downRowsAtOnce(const std::uint16_t* const* rows, int reach, const std::uint16_t* weights, int begin, int count,
                   std::uint8_t* const* outs);
// The pairs of a row of 4-byte pixels enlarged to twice its width (into out + 4).
int widenedPairs(const std::uint8_t* in, int width, std::int16_t* pairs);
int mixedRows(const std::int16_t* near, const std::int16_t* far, int nearWeight, int farWeight, int count,
              std::uint8_t* out);
// A row pair of 4-byte pixels halved, sixteen output pixels at a time.
int halvedRow(const std::uint8_t* upper, const std::uint8_t* lower, int pixels, std::uint8_t* out);

} // namespace BlurAvx512

namespace BlurAvx512Vnni {

// A row of width 4-byte pixels (reach pixels either way at hand) filtered along itself,
// sixteen pixels at a time, where every weight is below 256; returns the channels done.
int across(const std::uint8_t* bytes, int width, const std::uint16_t* weights, int reach, std::uint16_t* out);

int downRowsAtOnce(const std::uint16_t* const* rows, int reach, const std::uint16_t* weights, int begin, int count,
                   std::uint8_t* const* outs);
// One output row's bytes begin ... from the 2 reach + 1 rows of sums about it.
int downRows(const std::uint16_t* const* rows, int reach, const std::uint16_t* weights, int begin, int count,
             std::uint8_t* out);

} // namespace BlurAvx512Vnni
