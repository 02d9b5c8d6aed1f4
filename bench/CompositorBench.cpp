// Milliseconds per composed 1080p frame from a 1080p recording, for the typical look and
// for the heavier ones, per cinematic effect on a composed 1080p canvas, alone and all
// five in the pipeline's order, and for the recording's area shrink into the standard
// padding alone; each on one thread (/threads:1) and on every core (/threads:0).
#include "CompositorBenchScene.h"

#include "Compositor/AreaShrink.h"
#include "Compositor/CinematicEffects.h"
#include "Compositor/Compositor.h"
#include "Document/Recording/CursorTrack.h"
#include "Document/Clip.h"
#include "Document/FileBookmark.h"
#include "Effects/LUTLoader.h"
#include "Platform/Image/ParallelRows.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <filesystem>
#include <fstream>

using namespace CompositorBenchScene;

namespace {

enum class Look { typical, blurredExtension, lutGrade, cinematic };

// A warm table written once, read back through a file reference like a user's table.
Bytes warmTable()
{
    static const std::filesystem::path path = std::filesystem::temp_directory_path() / "velnor-bench-warm.cube";
    std::ofstream out(path);
    out << "LUT_3D_SIZE 33\n";
    for (int b = 0; b < 33; ++b)
        for (int g = 0; g < 33; ++g)
            for (int r = 0; r < 33; ++r)
                out << std::min(1.0, r / 32.0 * 1.08) << ' ' << g / 32.0 << ' ' << b / 32.0 * 0.9 << '\n';
    out.close();
    return FileBookmark::make(path).value();
}

FrameLook lookFor(Look kind)
{
    FrameLook look;
    look.sourceSize = QSizeF(1920, 1080);
    look.background = BackgroundStyle::standard();  // the "Tarnwick" gradient
    look.frame = FrameStyle::standard();            // padding 0.08, corners 16, premium shadow
    look.cursor = QPointF(900, 500);
    switch (kind) {
    case Look::typical:
        break;
    case Look::blurredExtension:
        look.background = BackgroundStyle{BackgroundStyle::BlurredExtension{40}};
        break;
    case Look::lutGrade:
        look.grade.customLUTBookmark = warmTable();
        break;
    case Look::cinematic:
        look.spotlight = SpotlightConfig{true, 0.25, 0.5, 0.3, true};
        look.depthOfField = DepthOfFieldConfig{true, 0.2, 12, 1.5};
        look.dynamicVignette = DynamicVignetteConfig{true, 0.5, 0.35, true};
        look.filmLook = FilmLookConfig{true, 0.3, 2, 0.5, 0};
        look.chromaticAberration = ChromaticAberrationConfig{true, 3, false};
        break;
    }
    return look;
}

void composeFrames(benchmark::State& state, Look kind)
{
    ImageThreads::setThreadCount(static_cast<int>(state.range(0)));
    const Image source = screenRecording();
    Compositor compositor(QSizeF(1920, 1080));
    FrameLook look = lookFor(kind);
    // The first frame makes what later frames reuse (background, shadow, tables): a preview
    // pays it once, so it is not timed.
    look.zoom = QRectF(0.2, 0.2, 0.62, 0.62);
    benchmark::DoNotOptimize(compositor.composeLook(source, look));
    look.zoom = QRectF(0.2, 0.2, 0.60, 0.60);
    benchmark::DoNotOptimize(compositor.composeLook(source, look));
    int frame = 0;
    for (auto _ : state) {
        // A zoom in progress: the window shrinks a little every frame, as during a zoom-in.
        const double width = 0.62 - 0.02 * (frame % 2);
        look.zoom = QRectF(0.2, 0.2, width, width);
        look.seconds = frame / 60.0;
        benchmark::DoNotOptimize(compositor.composeLook(source, look));
        ++frame;
    }
    state.counters["threads"] = ImageThreads::threadCount();
}

// The typical look of a clip with a moving cursor, a caption whose spoken word changes
// and a text overlay sliding in, through composeFrame.
void composeClipFrames(benchmark::State& state)
{
    ensureApplication();
    ImageThreads::setThreadCount(static_cast<int>(state.range(0)));
    const Image source = screenRecording();
    Compositor compositor(QSizeF(1920, 1080));
    Clip clip;
    clip.sourceVideoPath = "media/recording.mov";
    clip.sourceSize = Size{1920, 1080};
    clip.background = BackgroundStyle::standard();
    clip.frame = FrameStyle::standard();
    clip.cursor = CursorStyle::standard();
    clip.textOverlays = {title(TextOverlay::Animation::slideUp)};
    Caption caption{Uuid::random(), ProjectTime{0}, ProjectTime{60}, "Open the settings panel", std::nullopt};
    caption.words = std::vector<CaptionWord>{{ProjectTime{0}, ProjectTime{0.1}, "Open"},
                                             {ProjectTime{0.1}, ProjectTime{0.1}, "the"},
                                             {ProjectTime{0.2}, ProjectTime{0.1}, "settings"},
                                             {ProjectTime{0.3}, ProjectTime{0.1}, "panel"}};
    clip.captions = CaptionsTrack{{caption}, CaptionsStyle::standard()};
    const CursorTrack cursor = movingCursor();
    // Not timed: the first frame makes what later frames reuse.
    benchmark::DoNotOptimize(compositor.composeFrame(source, clip, ProjectTime{0}, cursor));
    int frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(compositor.composeFrame(source, clip, ProjectTime{(frame % 600) / 60.0}, cursor));
        ++frame;
    }
    state.counters["threads"] = ImageThreads::threadCount();
}

enum class Effect { spotlight, depthOfField, vignette, filmLook, chromaticAberration, all };

// The cinematic look's settings as the pipeline turns them into arguments on a 1080p
// canvas: a cursor off centre, a zoom whose width changes by 0.02 a frame. Each effect
// takes the canvas by move, as the pipeline does.
Image applyEffect(Effect effect, Image canvas, std::uint32_t frame)
{
    const FrameLook look = lookFor(Look::cinematic);
    const double w = canvas.width();
    const QPointF cursor(700, 420);
    const auto is = [effect](Effect one) { return effect == one || effect == Effect::all; };
    if (is(Effect::spotlight)) {
        const double r = w * look.spotlight.radius;
        canvas = CinematicEffects::spotlight(std::move(canvas), cursor, r, r * look.spotlight.feather, look.spotlight.dimOpacity);
    }
    if (is(Effect::depthOfField)) {
        const DepthOfFieldConfig& c = look.depthOfField;
        canvas = CinematicEffects::depthOfField(std::move(canvas), cursor, w * c.focusRadius, c.falloff, c.blurRadius);
    }
    if (is(Effect::vignette)) {
        canvas = CinematicEffects::vignette(std::move(canvas), cursor, w * look.dynamicVignette.radius,
                                            look.dynamicVignette.intensity);
    }
    if (is(Effect::filmLook)) {
        const FilmLookConfig& c = look.filmLook;
        canvas = CinematicEffects::filmLook(std::move(canvas), c.grainIntensity, c.grainSize, c.halation, frame);
    }
    if (is(Effect::chromaticAberration)) {
        canvas = CinematicEffects::chromaticAberration(std::move(canvas), 0.2 * look.chromaticAberration.strength);
    }
    return canvas;
}

void applyEffects(benchmark::State& state, Effect effect)
{
    ImageThreads::setThreadCount(static_cast<int>(state.range(0)));
    Compositor compositor(QSizeF(1920, 1080));
    const Image canvas = compositor.composeLook(screenRecording(), lookFor(Look::typical));
    std::uint32_t frame = 0;
    for (auto _ : state) {
        // The pipeline hands the effects a canvas of their own; making it is not timed.
        state.PauseTiming();
        Image own = canvas;
        own.detach();
        state.ResumeTiming();
        benchmark::DoNotOptimize(applyEffect(effect, std::move(own), frame++));
    }
    state.counters["threads"] = ImageThreads::threadCount();
}

// The recording shrunk into the standard padding, 1920 × 1080 to 1612 × 907.
void areaShrink(benchmark::State& state)
{
    ImageThreads::setThreadCount(static_cast<int>(state.range(0)));
    const Image source = screenRecording();
    for (auto _ : state) {
        benchmark::DoNotOptimize(AreaShrink::shrunk(source, QSize(1612, 907)));
    }
    state.counters["threads"] = ImageThreads::threadCount();
}

} // namespace

BENCHMARK(composeClipFrames)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(composeFrames, typical, Look::typical)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(composeFrames, blurredExtension, Look::blurredExtension)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(composeFrames, lutGrade, Look::lutGrade)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(composeFrames, cinematic, Look::cinematic)->Apply(onOneAndAllCores);

BENCHMARK_CAPTURE(applyEffects, spotlight, Effect::spotlight)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(applyEffects, depthOfField, Effect::depthOfField)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(applyEffects, vignette, Effect::vignette)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(applyEffects, filmLook, Effect::filmLook)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(applyEffects, chromaticAberration, Effect::chromaticAberration)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(applyEffects, allFive, Effect::all)->Apply(onOneAndAllCores);

BENCHMARK(areaShrink)->Apply(onOneAndAllCores);

BENCHMARK_MAIN();
