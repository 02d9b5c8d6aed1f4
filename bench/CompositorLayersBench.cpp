// Milliseconds per 1080p frame for each layer drawn over or around the recording, alone:
// the overlays over a composed canvas (cursor, rings, badges, captions, titles in each
// entrance, marks, camera bubble), each chrome drawn and laid on, motion blur of a zooming
// canvas, animated blur through the whole pipeline (large and small deviations, beside
// unblurredClip, the same clip), film grain, and the transitions; then one clip with every
// layer on through composeFrame, and the export's every-layer look.
// Each on one thread (/threads:1) and on every core (/threads:0).
#include "CompositorBenchScene.h"

#include "Compositor/CinematicEffects.h"
#include "Compositor/Compositor.h"
#include "Compositor/TransitionFrames.h"
#include "TestSupport/EveryLayerClip.h"
#include "Platform/Image/Blend.h"
#include "Platform/Image/ParallelRows.h"
#include "Support/ResourceFolder.h"

#include <benchmark/benchmark.h>

using namespace CompositorBenchScene;

namespace {

constexpr QSizeF kCanvas(1920, 1080);

// The frame's time of iteration n: ten seconds at 60 fps, round and round.
ProjectTime timeOf(int frame)
{
    return ProjectTime{(frame % 600) / 60.0};
}

// Each iteration draws on a canvas of its own, a composed frame of the typical look;
// copying it is not timed.
template <class Draw>
void onCanvas(benchmark::State& state, const Image& canvas, Draw draw)
{
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Image own = canvas;
        own.detach();
        state.ResumeTiming();
        draw(own, frame++);
        benchmark::DoNotOptimize(own);
    }
    state.counters["threads"] = ImageThreads::threadCount();
}

enum class Overlay {
    cursor,
    clickRings,
    keystrokes,
    captions,
    annotations,
    camera,
    maskedCamera,
    // The same with a camera as fast as the output: a new picture on every frame.
    maskedCameraEveryPicture,
    maskedCameraPreview
};

// The overlays of composeFrame over the placed recording, one kind at a time.
void drawOverlay(benchmark::State& state, Overlay kind)
{
    ensureApplication();
    ImageThreads::setThreadCount(static_cast<int>(state.range(0)));
    const auto schedule = kind == Overlay::maskedCameraPreview ? ModelPersonSegmenter::Schedule::background
                                                               : ModelPersonSegmenter::Schedule::everyFrame;
    Compositor compositor(kCanvas, resourceFolder(), schedule);
    Clip clip = plainClip();
    const CursorTrack cursor = movingCursor();
    const EventTrack events = clicksAndShortcuts();
    bool camera = false;
    switch (kind) {
    case Overlay::cursor:
        clip.cursor.isVisible = true;
        break;
    case Overlay::clickRings:
        clip.cursor.clickRipple.isEnabled = true;
        break;
    case Overlay::keystrokes:
        clip.showKeystrokes = true;
        break;
    case Overlay::captions:
        clip.captions = spokenCaptions();
        break;
    case Overlay::annotations:
        clip.annotations = everyAnnotation();
        break;
    case Overlay::camera:
    case Overlay::maskedCamera:
    case Overlay::maskedCameraEveryPicture:
    case Overlay::maskedCameraPreview:
        clip.camera = CameraOverlay::standard();
        clip.camera.isEnabled = true;
        if (kind != Overlay::camera) {
            clip.camera.backgroundRemoval = CameraOverlay::BackgroundRemovalMode::blur;
        }
        camera = true;
        break;
    }
    const Image source = screenRecording();
    const FrameLook look = Compositor::lookOf(clip, ProjectTime{0}, cursor);
    const Image canvas = compositor.composeLook(source, look);
    const Compositor::FrameGeometry g = compositor.geometryOf(look);
    const OverlayGeometry geometry{kCanvas, g.source, g.content, g.perspective};
    onCanvas(state, canvas, [&](Image& own, int frame) {
        compositor.overlays().draw(own, clip, cursor, events, timeOf(frame).seconds, geometry,
                                   camera ? std::optional<Image>(cameraFrame(
                                                kind == Overlay::maskedCameraEveryPicture ? 2 * frame : frame))
                                          : std::nullopt);
    });
}

// A title in one entrance, each frame within its first 0.8 s, where it moves.
void drawTitle(benchmark::State& state, TextOverlay::Animation animation)
{
    ensureApplication();
    ImageThreads::setThreadCount(static_cast<int>(state.range(0)));
    Compositor compositor(kCanvas);
    Clip clip = plainClip();
    clip.textOverlays = {title(animation)};
    const CursorTrack cursor;
    const Image canvas = compositor.composeLook(screenRecording(), Compositor::lookOf(clip, ProjectTime{0}, cursor));
    const OverlayGeometry geometry{kCanvas, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080), std::nullopt};
    onCanvas(state, canvas, [&](Image& own, int frame) {
        compositor.overlays().draw(own, clip, cursor, EventTrack{}, (frame % 48) / 60.0, geometry, std::nullopt);
    });
}

// The chrome of the frame rectangle laid over the canvas, as composeLook does.
void drawChrome(benchmark::State& state, ChromeStyle style)
{
    ensureApplication();
    ImageThreads::setThreadCount(static_cast<int>(state.range(0)));
    Compositor compositor(kCanvas);
    Clip clip = plainClip();
    clip.frame.chrome = style;
    const FrameLook look = Compositor::lookOf(clip, ProjectTime{0}, CursorTrack{});
    const QRectF frameRect = compositor.geometryOf(look).frame;
    onCanvas(state, compositor.composeLook(screenRecording(), look), [&](Image& own, int) {
        if (const auto chrome = compositor.chromeAround(style, frameRect)) {
            Blend::sourceOver(own, chrome->image, chrome->at);
        }
    });
}

// Motion blur of a canvas whose zoom window shrinks and moves a little every frame.
void motionBlur(benchmark::State& state)
{
    ImageThreads::setThreadCount(static_cast<int>(state.range(0)));
    Compositor compositor(kCanvas);
    const MotionBlurConfig& blur = MotionBlurConfig::corvane();
    const Image canvas = compositor.composeLook(screenRecording(), Compositor::lookOf(plainClip(), ProjectTime{0}, {}));
    const auto zoomOf = [](int frame) {
        const double shift = 0.01 * (frame % 2);
        return QRectF(0.2 + shift, 0.2, 0.6 - 0.02 * (frame % 2), 0.6 - 0.02 * (frame % 2));
    };
    int frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            compositor.applyMotionBlur(canvas, blur.zoomStrength, blur.panStrength, zoomOf(frame + 1), zoomOf(frame)));
        ++frame;
    }
    state.counters["threads"] = ImageThreads::threadCount();
}

// The plain clip's look composed through the whole pipeline, its animations playing: frame
// n of the iteration is the clip's frame n x stride.
void composeClip(benchmark::State& state, const Clip& clip, int stride = 1)
{
    ImageThreads::setThreadCount(static_cast<int>(state.range(0)));
    Compositor compositor(kCanvas);
    const Image source = screenRecording();
    const CursorTrack cursor;
    benchmark::DoNotOptimize(compositor.composeLook(source, Compositor::lookOf(clip, ProjectTime{0}, cursor)));
    int frame = 0;
    for (auto _ : state) {
        const FrameLook look = Compositor::lookOf(clip, timeOf(stride * frame++), cursor);
        benchmark::DoNotOptimize(compositor.composeLook(source, look));
    }
    state.counters["threads"] = ImageThreads::threadCount();
}

// The typical look with the recording's blur animated (deviation 6 to 10): the whole
// pipeline, to set beside unblurredClip, the same clip without the blur.
void animatedBlur(benchmark::State& state)
{
    Clip clip = plainClip();
    clip.animations.tracks[AnimatablePropertyID::blur].insert(Keyframe<double>{ProjectTime{0}, 6, EasingCurve::linear});
    clip.animations.tracks[AnimatablePropertyID::blur].insert(Keyframe<double>{ProjectTime{10}, 10, EasingCurve::linear});
    composeClip(state, clip);
}

// The recording's blur animated from 0 to 4, as in the every-layer export look: each
// deviation blurred at full size, without halving. Frames 31 apart (of 600), so that even a
// short run sees deviations across the whole range.
void animatedSmallBlur(benchmark::State& state)
{
    Clip clip = plainClip();
    clip.animations.tracks[AnimatablePropertyID::blur].insert(Keyframe<double>{ProjectTime{0}, 0, EasingCurve::linear});
    clip.animations.tracks[AnimatablePropertyID::blur].insert(Keyframe<double>{ProjectTime{10}, 4, EasingCurve::linear});
    composeClip(state, clip, 31);
}

void unblurredClip(benchmark::State& state)
{
    composeClip(state, plainClip());
}

// Film grain alone (no halation), as the film look's default grain size 2 draws it.
void filmGrain(benchmark::State& state)
{
    ImageThreads::setThreadCount(static_cast<int>(state.range(0)));
    Compositor compositor(kCanvas);
    const Image canvas = compositor.composeLook(screenRecording(), Compositor::lookOf(plainClip(), ProjectTime{0}, {}));
    std::uint32_t seed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Image own = canvas;
        own.detach();
        state.ResumeTiming();
        benchmark::DoNotOptimize(CinematicEffects::filmLook(std::move(own), 0.3, 2, 0, seed++));
    }
    state.counters["threads"] = ImageThreads::threadCount();
}

// One frame of a transition between two composed frames, its progress moving.
void transition(benchmark::State& state, TransitionKind kind)
{
    ImageThreads::setThreadCount(static_cast<int>(state.range(0)));
    Compositor compositor(kCanvas);
    const Image previous = screenRecording();
    const Image current = compositor.composeLook(previous, Compositor::lookOf(plainClip(), ProjectTime{0}, {}));
    int frame = 0;
    for (auto _ : state) {
        const double progress = (frame++ % 30 + 0.5) / 30;
        benchmark::DoNotOptimize(
            TransitionFrames::composeTransitionFrame(previous, current, kind, progress, QSize(1920, 1080)));
    }
    state.counters["threads"] = ImageThreads::threadCount();
}

// Every layer at once through composeFrame: cursor, rings, badges, captions, two titles,
// marks, window chrome, the camera bubble with its background blurred (the preview's mask
// schedule), motion blur, animated blur and film grain.
void everyLayer(benchmark::State& state)
{
    ensureApplication();
    ImageThreads::setThreadCount(static_cast<int>(state.range(0)));
    Compositor compositor(kCanvas, resourceFolder(), ModelPersonSegmenter::Schedule::background);
    Clip clip = plainClip();
    clip.cursor = CursorStyle::standard();
    clip.showKeystrokes = true;
    clip.captions = spokenCaptions();
    TextOverlay heading = title(TextOverlay::Animation::fadeIn);
    heading.position = TextOverlay::Position::topCenter;
    heading.text = "Chapter one";
    clip.textOverlays = {title(TextOverlay::Animation::slideUp), heading};
    clip.annotations = everyAnnotation();
    clip.frame.chrome = ChromeStyle{ChromeStyle::MacOSWindow{"Settings", ChromeStyle::WindowTheme::light}};
    clip.camera = CameraOverlay::standard();
    clip.camera.isEnabled = true;
    clip.camera.backgroundRemoval = CameraOverlay::BackgroundRemovalMode::blur;
    clip.motionBlur = MotionBlurConfig::corvane();
    clip.animations.tracks[AnimatablePropertyID::blur].insert(Keyframe<double>{ProjectTime{0}, 6, EasingCurve::linear});
    clip.animations.tracks[AnimatablePropertyID::blur].insert(Keyframe<double>{ProjectTime{10}, 10, EasingCurve::linear});
    clip.zoomTrack.insert(Keyframe<NormalizedRect>{ProjectTime{0}, NormalizedRect{0, 0, 1, 1}, EasingCurve::linear});
    clip.zoomTrack.insert(Keyframe<NormalizedRect>{ProjectTime{10}, NormalizedRect{0.3, 0.3, 0.5, 0.5}, EasingCurve::linear});
    clip.filmLook = FilmLookConfig{true, 0.3, 2, 0, 0};
    const Image source = screenRecording();
    const CursorTrack cursor = movingCursor();
    const EventTrack events = clicksAndShortcuts();
    benchmark::DoNotOptimize(compositor.composeFrame(source, clip, ProjectTime{0}, cursor, events, cameraFrame(0)));
    int frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(compositor.composeFrame(source, clip, timeOf(frame), cursor, events, cameraFrame(frame)));
        ++frame;
    }
    state.counters["threads"] = ImageThreads::threadCount();
}

// The export's every-layer look (EveryLayerClip.h: window bar, badges, captions with the
// spoken word lit, a sliding title, an arrow and a circle, the blur growing from 0 to 4,
// motion blur, film grain with halation) over ten seconds of a decoded 1080p recording.
void exportEveryLayer(benchmark::State& state)
{
    ensureApplication();
    ImageThreads::setThreadCount(static_cast<int>(state.range(0)));
    Compositor compositor(kCanvas);
    Clip clip = plainClip();
    addEveryLayer(clip, 10);
    const auto [cursor, events] = everyLayerTracks(10);
    const Image source = screenRecording();
    benchmark::DoNotOptimize(compositor.composeFrame(source, clip, ProjectTime{0}, cursor, events));
    int frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(compositor.composeFrame(source, clip, timeOf(frame++), cursor, events));
    }
    state.counters["threads"] = ImageThreads::threadCount();
}

using Animation = TextOverlay::Animation;
using Device = ChromeStyle::MobileDevice;

ChromeStyle device(Device kind)
{
    return ChromeStyle{ChromeStyle::Mobile{kind}};
}

} // namespace

BENCHMARK_CAPTURE(drawOverlay, cursor, Overlay::cursor)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(drawOverlay, clickRings, Overlay::clickRings)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(drawOverlay, keystrokes, Overlay::keystrokes)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(drawOverlay, captionsWordHighlight, Overlay::captions)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(drawTitle, none, Animation::none)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(drawTitle, fadeIn, Animation::fadeIn)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(drawTitle, slideUp, Animation::slideUp)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(drawTitle, slideLeft, Animation::slideLeft)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(drawTitle, zoom, Animation::zoom)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(drawTitle, typewriter, Animation::typewriter)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(drawOverlay, annotations, Overlay::annotations)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(drawChrome, window, ChromeStyle{ChromeStyle::MacOSWindow{"Settings", ChromeStyle::WindowTheme::light}})
    ->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(drawChrome, browser,
                  ChromeStyle{ChromeStyle::Browser{ChromeStyle::BrowserTheme::safariLight, "velnor.example/docs"}})
    ->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(drawChrome, iPhone15Pro, device(Device::iPhone15Pro))->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(drawChrome, iPhone15, device(Device::iPhone15))->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(drawChrome, iPadPro, device(Device::iPadPro))->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(drawChrome, pixel8, device(Device::pixel8))->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(drawOverlay, cameraBubble, Overlay::camera)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(drawOverlay, cameraBubbleMaskExport, Overlay::maskedCamera)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(drawOverlay, cameraBubbleMaskExportEveryPicture, Overlay::maskedCameraEveryPicture)
    ->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(drawOverlay, cameraBubbleMaskPreview, Overlay::maskedCameraPreview)->Apply(onOneAndAllCores);
BENCHMARK(motionBlur)->Apply(onOneAndAllCores);
BENCHMARK(animatedBlur)->Apply(onOneAndAllCores);
BENCHMARK(animatedSmallBlur)->Apply(onOneAndAllCores);
BENCHMARK(unblurredClip)->Apply(onOneAndAllCores);
BENCHMARK(filmGrain)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(transition, crossDissolve, TransitionKind::crossDissolve)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(transition, fade, TransitionKind::fade)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(transition, slideLeft, TransitionKind::slideLeft)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(transition, wipeRight, TransitionKind::wipeRight)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(transition, irisIn, TransitionKind::irisIn)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(transition, zoomIn, TransitionKind::zoomIn)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(transition, irisOut, TransitionKind::irisOut)->Apply(onOneAndAllCores);
BENCHMARK_CAPTURE(transition, zoomOut, TransitionKind::zoomOut)->Apply(onOneAndAllCores);
BENCHMARK(everyLayer)->Apply(onOneFourAndAllCores);
BENCHMARK(exportEveryLayer)->Apply(onOneFourAndAllCores);
