#include "Platform/Media/PixelConversion.h"

#include "TestSupport/KernelPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

// Each path reads no byte past the frame's last row and writes none past a plane: every
// buffer is allocated to its exact size, so AddressSanitizer stops at the first stray
// access. Odd sides and widths that leave every remainder of the wide paths' steps.
TEST(PixelConversionBounds, EveryPathStaysWithinTheFrameAndThePlanes)
{
    using ProcessorFeatures::Path;
    KernelPaths::reportPaths({Path::avx2, Path::avx512});
    for (const Path path : {Path::plain, Path::avx2, Path::avx512}) {
        if (!ProcessorFeatures::offers(path))
            continue;
        const ProcessorFeatures::ScopedCap cap(path);
        for (int width = 1; width <= 130; ++width) {
            for (const int height : {1, 2, 3}) {
                SCOPED_TRACE(std::string(ProcessorFeatures::nameOf(path)) + " at " + std::to_string(width) + "x"
                             + std::to_string(height));
                const auto frame = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(width) * height * 4);
                for (int i = 0; i < width * height * 4; ++i)
                    frame[i] = static_cast<std::uint8_t>(i * 7);
                const auto luma = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(width) * height);
                // A plane of no bytes still needs an address.
                const auto cb = std::make_unique<std::uint8_t[]>(std::max(1, width / 2 * (height / 2)));
                const auto cr = std::make_unique<std::uint8_t[]>(std::max(1, width / 2 * (height / 2)));
                std::uint8_t* const planes[3] = {luma.get(), cb.get(), cr.get()};
                const int strides[3] = {width, width / 2, width / 2};
                convertBgraToI420(frame.get(), width * 4, width, height, planes, strides);
                // The last pixel's luma (that of the last row pair): the row's end was reached.
                const std::uint8_t* last = &frame[(static_cast<std::size_t>(height) * width - 1) * 4];
                if (height % 2 == 0) {
                    EXPECT_EQ(luma[width * height - 1], (66 * last[2] + 129 * last[1] + 25 * last[0] + 128 + 4096) >> 8);
                }
            }
        }
    }
}
