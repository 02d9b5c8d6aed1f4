#pragma once

#include <cstddef>

// The person mask's blend of each fresh probability with the ones before it:
// smoothed = ModelPersonSegmenter::kSmoothing × fresh + (1 − kSmoothing) × smoothed, value by
// value, eight or sixteen lanes at a time where the processor has them.
namespace PersonMaskSmoothing {

// On the widest path at hand, chosen on each call; whether any value changed, bit for bit.
bool smoothInto(float* __restrict smoothed, const float* __restrict fresh, std::size_t count);

// The wider paths, each in the file built for its instruction set; only smoothInto calls them.
bool smoothIntoAvx2(float* __restrict smoothed, const float* __restrict fresh, std::size_t count);
bool smoothIntoAvx512(float* __restrict smoothed, const float* __restrict fresh, std::size_t count);

} // namespace PersonMaskSmoothing
