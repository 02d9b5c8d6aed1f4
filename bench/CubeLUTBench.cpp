// Cost of mapping one exported 1080p frame through a 17-, 33- and 65-point table.
#include "Effects/CubeLUT.h"
#include "Effects/LUTLoader.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

enum Content { noise, gradient, translucentNoise, screen };

// Noise touches the table all over (the worst case for the cache); a smooth gradient
// is closer to a photograph; a screen is light panels, rows of dark text strokes and a
// coloured sidebar, mostly runs of one colour.
std::vector<std::uint8_t> frame(int width, int height, Content content)
{
    if (content == screen) {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(static_cast<std::size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool sidebar = x < 280;
                const bool text = !sidebar && (y % 24) < 12 && ((x * 7 + y * 3) % 11) < 5;
                if (sidebar)
                    bytes.insert(bytes.end(), {110, 60, 40, 255});
                else if (text)
                    bytes.insert(bytes.end(), {35, 30, 30, 255});
                else
                    bytes.insert(bytes.end(), {248, 246, 245, 255});
            }
        return bytes;
    }
    if (content == gradient) {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(static_cast<std::size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bytes.insert(bytes.end(), {static_cast<std::uint8_t>(x * 255 / width),
                                           static_cast<std::uint8_t>(y * 255 / height),
                                           static_cast<std::uint8_t>((x + y) % 256), 255});
        return bytes;
    }
    const bool opaque = content == noise;

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 4);
    std::mt19937 random(7);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const auto alpha = static_cast<std::uint8_t>(opaque ? 255 : random() % 256);
        for (int c = 0; c < 3; ++c)
            bytes[i + c] = static_cast<std::uint8_t>(random() % (alpha + 1u));
        bytes[i + 3] = alpha;
    }
    return bytes;
}

// A non-identity table, so no lookup is trivially exact.
CubeLUT warmTable(int size)
{
    CubeLUT lut = *LUTLoader::identityLUT(size);
    for (std::size_t i = 0; i < lut.data.size(); i += 4) {
        lut.data[i] = std::min(1.0f, lut.data[i] * 1.1f);
        lut.data[i + 2] *= 0.9f;
    }
    return lut;
}

void applyToFrame(benchmark::State& state)
{
    constexpr int width = 1920, height = 1080;
    const CubeLUT lut = warmTable(static_cast<int>(state.range(0)));
    const std::vector<std::uint8_t> source = frame(width, height, static_cast<Content>(state.range(1)));
    std::vector<std::uint8_t> pixels = source;
    for (auto _ : state) {
        state.PauseTiming();
        pixels = source;
        state.ResumeTiming();
        lut.apply({pixels.data(), width, height, width * 4});
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}

// VELNOR_BENCH_ITERATIONS=n runs exactly n iterations, so that instruction counts
// (valgrind --tool=callgrind) compare between builds.
void fixedIterations(benchmark::internal::Benchmark* b)
{
    if (const char* fixed = std::getenv("VELNOR_BENCH_ITERATIONS")) {
        b->Iterations(std::atoi(fixed));
    }
}

} // namespace

// Reading the largest table: 274,625 rows of text.
void parse65(benchmark::State& state)
{
    const CubeLUT lut = warmTable(65);
    std::string text = "LUT_3D_SIZE 65\n";
    for (std::size_t i = 0; i < lut.data.size(); i += 4)
        text += fmt::format("{:.6f} {:.6f} {:.6f}\n", lut.data[i], lut.data[i + 1], lut.data[i + 2]);
    for (auto _ : state)
        benchmark::DoNotOptimize(LUTLoader::parse(text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(parse65)->Unit(benchmark::kMillisecond);

BENCHMARK(applyToFrame)
    ->ArgNames({"size", "content"})
    ->Args({17, noise})
    ->Args({17, gradient})
    ->Args({33, noise})
    ->Args({65, noise})
    ->Args({33, gradient})
    ->Args({65, gradient})
    ->Args({33, translucentNoise})
    ->Args({33, screen})
    ->Unit(benchmark::kMillisecond)
    ->Apply(fixedIterations);

BENCHMARK_MAIN();
