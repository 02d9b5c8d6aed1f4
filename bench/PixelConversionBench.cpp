// Converting one composed 1080p frame to the encoder's 4:2:0 planes, as the movie writer
// does for every frame it is given: on each processor path this machine has (the widest
// is the one an export takes), on one thread, with the frame in this core's caches and as
// an export has it, just written on other cores.
// And the other way, a decoded 1080p 4:2:0 frame to BGRA as the media reader converts
// every frame of a recording: the scaler's own converter against ours on each path.
#include "Platform/Media/PixelConversion.h"
#include "Platform/Media/ScalerPicture.h"
#include "Platform/Media/YuvToBgra.h"
#include "Support/ProcessorFeatures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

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

// A decoded BT.709 frame in limited range as a decoder lays it out (rows padded to 64
// bytes, room past the last), converted into the same picture again and again as the
// reader converts into the picture of an earlier frame.
struct DecodedFrame {
    std::vector<std::uint8_t> planes[3];
    int strides[3] = {kWidth, kWidth / 2 + 64, kWidth / 2 + 64};

    DecodedFrame()
    {
        std::mt19937 random(5);
        for (int p = 0; p < 3; ++p) {
            planes[p].resize(static_cast<std::size_t>(strides[p]) * (p == 0 ? kHeight : kHeight / 2) + 64);
            for (std::uint8_t& sample : planes[p])
                sample = static_cast<std::uint8_t>(16 + random() % 220);
        }
    }
    const std::uint8_t* data(int p) const { return planes[p].data(); }
};

enum class Converter { scaler, own };

void toBgra(benchmark::State& state, Converter converter, Path path)
{
    if (!ProcessorFeatures::offers(path)) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    const ProcessorFeatures::ScopedCap cap(path);
    const DecodedFrame frame;
    const std::uint8_t* const planes[3] = {frame.data(0), frame.data(1), frame.data(2)};
    QImage picture = scalerPicture(QSize(kWidth, kHeight), QImage::Format_ARGB32_Premultiplied);
    uint8_t* destination[4] = {picture.bits(), nullptr, nullptr, nullptr};
    const int destinationStrides[4] = {int(picture.bytesPerLine()), 0, 0, 0};
    const int* coefficients = sws_getCoefficients(AVCOL_SPC_BT709);
    if (converter == Converter::own && !YuvToBgra::takesScalerCase(kWidth, kHeight, destinationStrides[0])) {
        state.SkipWithError("the scaler takes another road here");
        return;
    }
    SwsContext* scaler = nullptr;
    for (auto _ : state) {
        // Set up for each frame as the reader does (a cached context costs a comparison).
        if (converter == Converter::scaler) {
            scaler = sws_getCachedContext(scaler, kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_BGRA,
                                          SWS_BICUBIC, nullptr, nullptr, nullptr);
            sws_setColorspaceDetails(scaler, coefficients, 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16,
                                     1 << 16);
            sws_scale(scaler, planes, frame.strides, 0, kHeight, destination, destinationStrides);
        } else {
            YuvToBgra::convert(planes, frame.strides, kWidth, kHeight, YuvToBgra::factors(coefficients, false),
                               destination[0], destinationStrides[0]);
        }
        benchmark::DoNotOptimize(destination[0]);
        benchmark::ClobberMemory();
    }
    sws_freeContext(scaler);
}

} // namespace

BENCHMARK_CAPTURE(toBgra, 1080p_scaler, Converter::scaler, Path::plain)->Unit(benchmark::kMillisecond)->Threads(1);
BENCHMARK_CAPTURE(toBgra, 1080p_own_plain, Converter::own, Path::plain)->Unit(benchmark::kMillisecond)->Threads(1);
BENCHMARK_CAPTURE(toBgra, 1080p_own_avx2, Converter::own, Path::avx2)->Unit(benchmark::kMillisecond)->Threads(1);
BENCHMARK_CAPTURE(toBgra, 1080p_own_avx512, Converter::own, Path::avx512)->Unit(benchmark::kMillisecond)->Threads(1);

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
