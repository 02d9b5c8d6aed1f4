/*
 * Blurs a whole image in two passes: each source row is first blurred horizontally into its own
 * 16-bit buffer, then each output row is combined from the buffers around it.
 */
#pragma once

#include "Platform/Image/Blur.h"
#include "Platform/Image/Image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// The picture blurred by GaussianRows, row by row, the edge rows repeated.
inline Image blurredByRows(const Image& image, const Blur::GaussianRows& blur)
{
    const int width = image.width();
    const int height = image.height();
    const auto count = static_cast<std::size_t>(4 * width);
    std::vector<std::vector<std::uint16_t>> across(static_cast<std::size_t>(height), std::vector<std::uint16_t>(count));
    // Finished for the whole image first, since the vertical pass also reads rows below y.
    for (int y = 0; y < height; ++y) {
        blur.across(image.row(y), width, across[static_cast<std::size_t>(y)].data());
    }
    Image result = Image::uninitialized(image.size());
    std::vector<std::uint32_t> scratch(count);
    std::vector<const std::uint16_t*> rows(static_cast<std::size_t>(2 * blur.reach() + 1));
    for (int y = 0; y < height; ++y) {
        for (int t = -blur.reach(); t <= blur.reach(); ++t) {
            // With reach 2 and y = 0, the five slots point at rows 0, 0, 0, 1, 2.
            rows[static_cast<std::size_t>(t + blur.reach())] =
                across[static_cast<std::size_t>(std::clamp(y + t, 0, height - 1))].data();
        }
        blur.down(rows.data(), width, scratch.data(), result.row(y));
    }
    return result;
}
