// Milliseconds per person mask of a 1280 × 720 camera picture: the network alone, and
// the whole mask (network, smoothing, stretching to the picture); each on one thread
// (/threads:1) and on every core (/threads:0). Time is wall-clock; the CPU column counts
// every thread of the process. Needs the model that install-deps fetches.
#include "Compositor/ModelPersonSegmenter.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Vision/SelfieSegmentationModel.h"

#include <benchmark/benchmark.h>

#include <QImage>

namespace {

// Something like a camera picture: a lit backdrop, a head and shoulders, some texture.
Image cameraPicture()
{
    QImage q(1280, 720, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < q.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(q.scanLine(y));
        for (int x = 0; x < q.width(); ++x) {
            const double dx = (x - 640) / 150.0, dy = (y - 260) / 190.0;
            const bool head = dx * dx + dy * dy < 1;
            const bool body = y > 420 && std::abs(x - 640) < 330 - (y - 420) / 3;
            const int grain = (x * 13 + y * 7) % 17;
            row[x] = head ? qRgb(215, 170, 140 + grain) : body ? qRgb(40, 60, 120 + grain) : qRgb(180 + grain, 185, 190);
        }
    }
    return Image(q);
}

void networkOnly(benchmark::State& state)
{
    ImageThreads::setThreadCount(static_cast<int>(state.range(0)));
    auto model = SelfieSegmentationModel::load();
    if (!model) {
        state.SkipWithError(model.error().message.c_str());
        return;
    }
    const Image picture = cameraPicture();
    for (auto _ : state)
        benchmark::DoNotOptimize((*model)->personProbability(picture));
    state.counters["threads"] = ImageThreads::threadCount();
}

void wholeMask(benchmark::State& state)
{
    ImageThreads::setThreadCount(static_cast<int>(state.range(0)));
    ModelPersonSegmenter segmenter(ModelPersonSegmenter::Schedule::everyFrame);
    const Image picture = cameraPicture();
    if (!segmenter.personMask(picture)) {
        state.SkipWithError("the model cannot be loaded (run scripts/install-deps)");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(segmenter.personMask(picture));
    state.counters["threads"] = ImageThreads::threadCount();
}

} // namespace

BENCHMARK(networkOnly)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(wholeMask)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

BENCHMARK_MAIN();
