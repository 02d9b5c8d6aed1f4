#include "Platform/Image/SmearRows.h"

namespace SmearRows {

// Halves of the exclusive or lose their low bit per byte, so no byte borrows from its
// neighbour.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void
meanRows(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int count, bool roundUp)
{
    if (roundUp) {
#pragma GCC ivdep
        for (int x = 0; x < count; ++x) {
            out[x] = (a[x] | b[x]) - (((a[x] ^ b[x]) >> 1) & 0x7f7f7f7fu);
        }
    } else {
#pragma GCC ivdep
        for (int x = 0; x < count; ++x) {
            out[x] = (a[x] & b[x]) + (((a[x] ^ b[x]) >> 1) & 0x7f7f7f7fu);
        }
    }
}

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void
setWeighted(const std::uint8_t* __restrict bytes, int count, std::uint16_t weight, std::uint16_t* __restrict sums)
{
    for (int i = 0; i < count; ++i) {
        sums[i] = static_cast<std::uint16_t>(weight * bytes[i]);
    }
}

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void
addWeighted(const std::uint8_t* __restrict bytes, int count, std::uint16_t weight, std::uint16_t* __restrict sums)
{
    for (int i = 0; i < count; ++i) {
        sums[i] = static_cast<std::uint16_t>(sums[i] + weight * bytes[i]);
    }
}

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void
narrowSums(const std::uint16_t* __restrict sums, int count, std::uint8_t* __restrict out)
{
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>((sums[i] + 128u) >> 8);
    }
}

} // namespace SmearRows
