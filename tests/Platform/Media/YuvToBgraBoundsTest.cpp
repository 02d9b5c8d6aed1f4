#include "Platform/Media/YuvToBgra.h"

#include "TestSupport/KernelPaths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libswscale/swscale.h>
}

// Each path reads no sample past a plane's last row and writes no byte past the picture:
// every buffer is allocated to its exact size, so AddressSanitizer stops at the first stray
// access. Widths that leave every remainder of the wide paths' steps.
TEST(YuvToBgraBounds, EveryPathStaysWithinThePlanesAndThePicture)
{
    using ProcessorFeatures::Path;
    KernelPaths::reportPaths({Path::avx2, Path::avx512});
    const YuvToBgra::Factors factors = YuvToBgra::factors(sws_getCoefficients(SWS_CS_ITU709), false);
    for (const Path path : {Path::plain, Path::avx2, Path::avx512}) {
        if (!ProcessorFeatures::offers(path))
            continue;
        const ProcessorFeatures::ScopedCap cap(path);
        for (int width = 1; width <= 130; ++width) {
            for (const int height : {2, 4}) {
                SCOPED_TRACE(std::string(ProcessorFeatures::nameOf(path)) + " at " + std::to_string(width) + "x"
                             + std::to_string(height));
                const int chromaWidth = (width + 1) / 2;
                const auto luma = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(width) * height);
                const auto cb = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(chromaWidth) * height / 2);
                const auto cr = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(chromaWidth) * height / 2);
                for (int i = 0; i < width * height; ++i)
                    luma[i] = static_cast<std::uint8_t>(i * 7);
                for (int i = 0; i < chromaWidth * height / 2; ++i) {
                    cb[i] = static_cast<std::uint8_t>(i * 5);
                    cr[i] = static_cast<std::uint8_t>(i * 3);
                }
                const auto picture = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(width) * height * 4);
                const std::uint8_t* const planes[3] = {luma.get(), cb.get(), cr.get()};
                const int strides[3] = {width, chromaWidth, chromaWidth};
                YuvToBgra::convert(planes, strides, width, height, factors, picture.get(), width * 4);
                // The last pixel was reached.
                EXPECT_EQ(picture[static_cast<std::size_t>(width) * height * 4 - 1], 255);
            }
        }
    }
}
