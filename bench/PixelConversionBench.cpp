// Converting one composed 1080p frame to the encoder's 4:2:0 planes, as the movie writer
// does for every frame it is given: on each processor path this machine has (the widest
// is the one an export takes), on one thread.
#include "Platform/Media/PixelConversion.h"
#include "Support/ProcessorFeatures.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using ProcessorFeatures::Path;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A composed frame: premultiplied, opaque where the picture is and partly transparent in
// a band (the encoder drops alpha either way; the conversion never looks at it).
std::vector<std::uint8_t> composedFrame()
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kWidth) * kHeight * 4);
    std::mt19937 random(11);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* pixel = &bytes[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            const unsigned alpha = y % 9 == 0 ? random() % 256 : 255;
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<std::uint8_t>(random() % (alpha + 1));
            pixel[3] = static_cast<std::uint8_t>(alpha);
        }
    }
    return bytes;
}

void convertFrame(benchmark::State& state, Path path)
{
    if (!ProcessorFeatures::offers(path)) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    const ProcessorFeatures::ScopedCap cap(path);
    const std::vector<std::uint8_t> bgra = composedFrame();
    // The planes as FFmpeg lays out an encoder's picture of this size.
    std::vector<std::uint8_t> luma(static_cast<std::size_t>(kWidth) * kHeight);
    std::vector<std::uint8_t> cb(luma.size() / 4), cr(luma.size() / 4);
    std::uint8_t* const planes[3] = {luma.data(), cb.data(), cr.data()};
    const int strides[3] = {kWidth, kWidth / 2, kWidth / 2};
    for (auto _ : state) {
        convertBgraToI420(bgra.data(), kWidth * 4, kWidth, kHeight, planes, strides);
        benchmark::DoNotOptimize(luma.data());
        benchmark::DoNotOptimize(cb.data());
        benchmark::DoNotOptimize(cr.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK_CAPTURE(convertFrame, 1080p_plain, Path::plain)->Unit(benchmark::kMillisecond)->Threads(1);
BENCHMARK_CAPTURE(convertFrame, 1080p_avx2, Path::avx2)->Unit(benchmark::kMillisecond)->Threads(1);
BENCHMARK_CAPTURE(convertFrame, 1080p_avx512, Path::avx512)->Unit(benchmark::kMillisecond)->Threads(1);

BENCHMARK_MAIN();
