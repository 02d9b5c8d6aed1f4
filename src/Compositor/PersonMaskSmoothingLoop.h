#pragma once

#include "Compositor/ModelPersonSegmenter.h"

#include <bit>
#include <cstddef>
#include <cstdint>

// The smoothing loop, written once for every path and built by each file that includes it
// for that file's instruction set. It is static, so no copy built for wider lanes can stand
// in for the plain one.
namespace PersonMaskSmoothing {

[[gnu::always_inline]] static inline bool smoothIntoLoop(float* __restrict smoothed, const float* __restrict fresh,
                                                         std::size_t count)
{
    constexpr float kSmoothing = ModelPersonSegmenter::kSmoothing;
    const auto step = [&](std::size_t i) {
        const float next = kSmoothing * fresh[i] + (1.0f - kSmoothing) * smoothed[i];
        const std::uint32_t change = std::bit_cast<std::uint32_t>(next) ^ std::bit_cast<std::uint32_t>(smoothed[i]);
        smoothed[i] = next;
        return change;
    };
    // Blocks of a fixed length, which the compiler widens whole.
    constexpr std::size_t kBlock = 16;
    std::uint32_t changed = 0;
    std::size_t i = 0;
    for (; i + kBlock <= count; i += kBlock)
        for (std::size_t k = 0; k < kBlock; ++k)
            changed |= step(i + k);
    for (; i < count; ++i)
        changed |= step(i);
    return changed != 0;
}

} // namespace PersonMaskSmoothing
