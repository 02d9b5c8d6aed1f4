// Milliseconds per person mask of a 1280 × 720 camera picture: the picture squeezed to
// the network's input alone, the network alone (with that input), and the whole mask
// (network, smoothing, stretching to the picture); each on one thread
// (/threads:1) and on every core (/threads:0). Time is wall-clock; the CPU column counts
// every thread of the process. Needs the model that install-deps fetches.
#include "CompositorBenchScene.h"
#include "Compositor/ModelPersonSegmenter.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Vision/PictureInput.h"
#include "Platform/Vision/SelfieSegmentationModel.h"

#include <benchmark/benchmark.h>

namespace {

void pictureInput(benchmark::State& state)
{
    ImageThreads::setThreadCount(static_cast<int>(state.range(0)));
    Tensor input({256, 256, 3});
    // Two pictures in turn, as from a live camera, so that neither stays in the cache.
    int call = 0;
    for (auto _ : state) {
        fillPictureInput(CompositorBenchScene::cameraFrame(2 * call++), input.view());
        benchmark::DoNotOptimize(input.values.data());
    }
    state.counters["threads"] = ImageThreads::threadCount();
}

void networkOnly(benchmark::State& state)
{
    ImageThreads::setThreadCount(static_cast<int>(state.range(0)));
    auto model = SelfieSegmentationModel::load();
    if (!model) {
        state.SkipWithError(model.error().message.c_str());
        return;
    }
    const Image picture = CompositorBenchScene::cameraPicture();
    for (auto _ : state)
        benchmark::DoNotOptimize((*model)->personProbability(picture));
    state.counters["threads"] = ImageThreads::threadCount();
}

void wholeMask(benchmark::State& state)
{
    ImageThreads::setThreadCount(static_cast<int>(state.range(0)));
    ModelPersonSegmenter segmenter(ModelPersonSegmenter::Schedule::everyFrame);
    if (!segmenter.personMask(CompositorBenchScene::cameraPicture())) {
        state.SkipWithError("the model cannot be loaded (run scripts/install-deps)");
        return;
    }
    // A new picture on every call, as from a live camera: one seen again is not segmented again.
    int call = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(segmenter.personMask(CompositorBenchScene::cameraFrame(2 * call++)));
    state.counters["threads"] = ImageThreads::threadCount();
}

// Wall-clock milliseconds with the CPU time of every thread, on one thread and on every core.
void timedOnOneAndAllCores(benchmark::internal::Benchmark* b)
{
    b->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

} // namespace

BENCHMARK(pictureInput)->Apply(timedOnOneAndAllCores);
BENCHMARK(networkOnly)->Apply(timedOnOneAndAllCores);
BENCHMARK(wholeMask)->Apply(timedOnOneAndAllCores);

BENCHMARK_MAIN();
