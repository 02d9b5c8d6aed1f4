// Converting one composed 1080p frame to the encoder's 4:2:0 planes, as the movie writer
// does for every frame it is given: on each processor path this machine has (the widest
// is the one an export takes), on one thread, with the frame in this core's caches and as
// an export has it, just written on other cores.
#include "Platform/Media/PixelConversion.h"
#include "Support/ProcessorFeatures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <thread>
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

enum class Cache { warm, otherCores };

// warm: the same frame converted again and again, so it comes from this core's caches as
// far as they reach. otherCores: as in an export, the frame was just written by the
// compositor's threads on other cores and the planes were last read by the encoder's
// (neither counted).
void convert(benchmark::State& state, Path path, Cache cache)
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
    std::vector<std::uint8_t> frame = bgra;
    const auto onOtherCores = [&] {
        constexpr int kThreads = 4;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                const std::size_t begin = frame.size() / kThreads * t, end = frame.size() / kThreads * (t + 1);
                std::copy(bgra.begin() + begin, bgra.begin() + end, frame.begin() + begin);
                unsigned sum = 0;
                for (const std::vector<std::uint8_t>* plane : {&luma, &cb, &cr}) {
                    const std::size_t size = plane->size();
                    for (std::size_t i = size / kThreads * t; i < size / kThreads * (t + 1); i += 64)
                        sum += (*plane)[i];
                }
                benchmark::DoNotOptimize(sum);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    };
    for (auto _ : state) {
        if (cache == Cache::otherCores) {
            state.PauseTiming();
            onOtherCores();
            state.ResumeTiming();
        }
        convertBgraToI420(frame.data(), kWidth * 4, kWidth, kHeight, planes, strides);
        benchmark::DoNotOptimize(luma.data());
        benchmark::DoNotOptimize(cb.data());
        benchmark::DoNotOptimize(cr.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK_CAPTURE(convert, 1080p_warm_plain, Path::plain, Cache::warm)->Unit(benchmark::kMillisecond)->Threads(1);
BENCHMARK_CAPTURE(convert, 1080p_warm_avx2, Path::avx2, Cache::warm)->Unit(benchmark::kMillisecond)->Threads(1);
BENCHMARK_CAPTURE(convert, 1080p_warm_avx512, Path::avx512, Cache::warm)->Unit(benchmark::kMillisecond)->Threads(1);
BENCHMARK_CAPTURE(convert, 1080p_otherCores_plain, Path::plain, Cache::otherCores)
    ->Unit(benchmark::kMillisecond)
    ->Threads(1);
BENCHMARK_CAPTURE(convert, 1080p_otherCores_avx2, Path::avx2, Cache::otherCores)
    ->Unit(benchmark::kMillisecond)
    ->Threads(1);
BENCHMARK_CAPTURE(convert, 1080p_otherCores_avx512, Path::avx512, Cache::otherCores)
    ->Unit(benchmark::kMillisecond)
    ->Threads(1);

BENCHMARK_MAIN();
