#pragma once

#include <cstdint>

// Row kernels of the motion blurs over premultiplied ARGB32 pixels (0xAARRGGBB words),
// built for the widest vector lanes the processor has.
namespace SmearRows {

// The mean of a and b per channel, rounded up or down: a blur made of many such means
// alternates the two, so the roundings cancel instead of brightening the picture.
void meanRows(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int count, bool roundUp);

// Weighted sums of bytes in 256ths: sums[i] = weight x bytes[i] (setWeighted) or
// += (addWeighted) for count bytes. Weights summing to at most 256 never overflow.
void setWeighted(const std::uint8_t* bytes, int count, std::uint16_t weight, std::uint16_t* sums);
void addWeighted(const std::uint8_t* bytes, int count, std::uint16_t weight, std::uint16_t* sums);

// Each sum back to a byte, rounded.
void narrowSums(const std::uint16_t* sums, int count, std::uint8_t* out);

} // namespace SmearRows
