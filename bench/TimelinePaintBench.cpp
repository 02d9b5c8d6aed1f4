// Milliseconds per paint (the Time column) of the timeline's scrolling content, 1920 pixels wide: six rows,
// 200 clips with three zoom keys each, at the first zoom (about 24 s in view) and zoomed
// all the way out (every clip in view). paintTimeline draws everything; the others paint
// as the content does, through the paint cache's image: repaintView and repaintPlayheadStrip
// after a playhead move (the whole view, or the playhead's strip), paintAfterMove after one
// clip in view moved a second later or back (the whole view, as after an edit).
#include "Document/Project.h"
#include "UI/Timeline/TimelinePaintCache.h"
#include "UI/Timeline/TimelineScene.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

Project sixRowsOfClips()
{
    Project project;
    const Timeline::TrackKind kinds[] = {Timeline::TrackKind::video, Timeline::TrackKind::video, Timeline::TrackKind::overlay,
                                         Timeline::TrackKind::audio, Timeline::TrackKind::audio, Timeline::TrackKind::music};
    for (const Timeline::TrackKind kind : kinds)
        project.timeline.tracks.push_back({Uuid::random(), "Row", kind, 64});
    for (int i = 0; i < 200; ++i) {
        Clip clip;
        clip.id = Uuid::random();
        clip.name = "Clip " + std::to_string(i);
        clip.trackIndex = i % 6;
        clip.timelineStart = ProjectTime{(i / 6) * 3.5};
        clip.sourceOut = ProjectTime{3};
        clip.speed = 1;
        clip.zoomTrack = KeyframeTrack<NormalizedRect>({{ProjectTime{0.5}, NormalizedRect::unit, {}},
                                                         {ProjectTime{1.5}, NormalizedRect{0.2, 0.2, 0.5, 0.5}, {}},
                                                         {ProjectTime{2.5}, NormalizedRect::unit, {}}});
        project.timeline.clips.push_back(std::move(clip));
    }
    return project;
}

void ensureApplication()
{
    // Text and symbols need the GUI application; offscreen, as in the tests.
    if (QGuiApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_timeline";
        static char* argv[] = {name, nullptr};
        static QGuiApplication application(argc, argv);
    }
}

void paintTimeline(benchmark::State& state)
{
    ensureApplication();
    const Project project = sixRowsOfClips();
    const double pixelsPerSecond = static_cast<double>(state.range(0));
    const TimelineScene scene = TimelineScene::make(&project, pixelsPerSecond, 7.5, project.timeline.clips[3].id);
    const QRectF view(0, 0, 1920, std::ceil(scene.height()));
    QImage canvas(view.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        paintTimelineContent(painter, scene, view);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

// The whole view painted once through the cache, so the timed paints start from its image.
struct PrimedCanvas {
    explicit PrimedCanvas(const TimelineScene& scene)
        : view(0, 0, 1920, static_cast<int>(std::ceil(scene.height()))),
          canvas(view.size(), QImage::Format_ARGB32_Premultiplied)
    {
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        cache.paint(painter, scene, view, view);
    }
    QRect view;
    QImage canvas;
    TimelinePaintCache cache;
};

// The playhead moves a pixel a paint; the image is made once, before the timing.
void repaint(benchmark::State& state, bool stripOnly)
{
    ensureApplication();
    const Project project = sixRowsOfClips();
    const double pixelsPerSecond = static_cast<double>(state.range(0));
    TimelineScene scene = TimelineScene::make(&project, pixelsPerSecond, 7.5, project.timeline.clips[3].id);
    PrimedCanvas primed(scene);
    const QRect view = primed.view;
    QImage& canvas = primed.canvas;
    TimelinePaintCache& cache = primed.cache;
    for (auto _ : state) {
        scene.playheadTime += 1 / pixelsPerSecond;
        if (scene.playheadX() > 1900)
            scene.playheadTime = 0;
        const QRect exposed = stripOnly ? QRect(static_cast<int>(scene.playheadX()) - 10, 0, 20, view.height()) : view;
        QPainter painter(&canvas);
        painter.setClipRect(exposed);
        cache.paint(painter, scene, exposed.intersected(view), view);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
    if (cache.rebuilds() != 1)
        state.SkipWithError("the paint cache was made again");
}

// One clip in view moves by a second each paint; the image is made once, before the timing.
void paintAfterMove(benchmark::State& state)
{
    ensureApplication();
    Project project = sixRowsOfClips();
    const double pixelsPerSecond = static_cast<double>(state.range(0));
    const TimelineScene scene = TimelineScene::make(&project, pixelsPerSecond, 7.5, project.timeline.clips[3].id);
    PrimedCanvas primed(scene);
    const QRect view = primed.view;
    QImage& canvas = primed.canvas;
    TimelinePaintCache& cache = primed.cache;
    Clip& moved = project.timeline.clips[20];   // at 10.5 s on the third row
    const double start = moved.timelineStart.seconds;
    for (auto _ : state) {
        moved.timelineStart = ProjectTime{moved.timelineStart.seconds == start ? start + 1 : start};
        QPainter painter(&canvas);
        cache.paint(painter, scene, view, view);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
    if (cache.wholeRebuilds() != 1)
        state.SkipWithError("the paint cache was made anew");
}

void repaintView(benchmark::State& state) { repaint(state, false); }
void repaintPlayheadStrip(benchmark::State& state) { repaint(state, true); }

} // namespace

BENCHMARK(paintTimeline)->Arg(80)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(repaintView)->Arg(80)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(repaintPlayheadStrip)->Arg(80)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(paintAfterMove)->Arg(80)->Arg(16)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
