#include "UI/Preview/PreviewCanvas.h"
#include "Playback/ClipTime.h"
#include "Playback/PreviewRenderer.h"
#include "UI/Preview/PreviewTransport.h"
#include "UI/Preview/PreviewWidget.h"

#include "Document/ProjectBundle.h"
#include "TestSupport/ProjectSamples.h"
#include "Document/Recording/EventTrack.h"
#include "TestSupport/WaitUntil.h"
#include "TestSupport/AudioFixtures.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/ManualSeconds.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/EveryLayerClip.h"
#include "TestSupport/PreviewMovies.h"
#include "TestSupport/TempDir.h"
#include "UI/Design/Brand.h"
#include "UI/Editor/EditorState.h"
#include "UI/Localization/LocalizedText.h"
#include "Document/FileBookmark.h"
#include "TestSupport/WidgetApplication.h"

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double kFrame = 1.0 / 30;

// The movies' fixture for tests of widgets: the application is the one the window makes.
class PreviewCanvasMovies : public PreviewMovies {
protected:
    static void SetUpTestSuite()
    {
        ensureDarkWidgetApplication();
        PreviewMovies::SetUpTestSuite();
    }
};

}  // namespace


// ---- the transport as a value

TEST(PreviewTransport, ShuttleKeysSpaceAndStopsFollowTheirRules)
{
    struct ShuttleCase {
        const char* name;
        TransportState from;
        std::vector<ShuttleKey> keys;
        std::vector<double> rates;   // after each key
    };
    using enum ShuttleKey;
    const ShuttleCase cases[] = {
        {"L five times after a stop", {0, false}, {forward, forward, forward, forward, forward}, {1, 2, 4, 8, 8}},
        {"the first L on a fresh preview", TransportState{}, {forward}, {2}},
        {"J while playing forward at 2", {2, true}, {reverse}, {-1}},
        {"J four times after a stop", {0, false}, {reverse, reverse, reverse, reverse, reverse}, {-1, -2, -4, -8, -8}},
        {"L while playing backward", {-4, true}, {forward}, {1}},
        {"K", {4, true}, {pause}, {0}},
    };
    for (const ShuttleCase& c : cases) {
        SCOPED_TRACE(c.name);
        TransportState state = c.from;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            state = shuttle(state, c.keys[i]);
            EXPECT_EQ(state.rate, c.rates[i]);
            EXPECT_EQ(state.playing, c.keys[i] != pause);
        }
    }
    // Space while shuttling at 4 stops; Space again plays at 1, not 4.
    TransportState state = withPlaying({4, true}, false);
    EXPECT_EQ(state, (TransportState{0, false}));
    EXPECT_EQ(withPlaying(state, true), (TransportState{1, true}));
}

TEST(PreviewTransport, TheCameraIsSeekedOnlyBeyondHalfASecondOfDrift)
{
    struct DriftCase {
        double camera;
        double main;
        bool seeks;
    };
    const DriftCase cases[] = {{10.0, 10.5, false}, {10.0, 10.51, true}, {3.51, 3.0, true}, {3.5, 3.0, false}, {1, 1, false}};
    for (const DriftCase& c : cases) {
        SCOPED_TRACE(c.camera - c.main);
        EXPECT_EQ(cameraNeedsSeek(c.camera, c.main), c.seeks);
    }
}

TEST(PreviewTransport, TimesMapBetweenTheTimelineAndTheClipsSource)
{
    const Clip clip = sampleClip("c", 10, 0.5, 2.0, 2);
    struct MapCase {
        double timeline;
        double source;
    };
    const MapCase cases[] = {{10, 0.5}, {10.5, 1.5}, {10.75, 2.0}, {0, 0.5}, {20, 2.0}};
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.timeline);
        EXPECT_DOUBLE_EQ(clipSourceTime(clip, c.timeline), c.source);
    }
    EXPECT_DOUBLE_EQ(clipTimelineTime(clip, 1.5), 10.5);
    EXPECT_DOUBLE_EQ(clipTimelineTime(clip, 0.5), 10);
}

// The picture follows a speed ramp's time map: the presets at the playhead times the
// export is checked at, the clip placed at 10 s of the timeline; the players' rate is the
// ramp's speed at the source time they show.
TEST(PreviewTransport, ARampedClipMapsThePlayheadThroughItsRamp)
{
    const auto ramped = [](double in, double out, std::vector<std::pair<double, double>> keys) {
        Clip clip = sampleClip("ramp", 10, in, out);
        std::vector<Keyframe<double>> frames;
        for (auto [time, speed] : keys)
            frames.push_back({ProjectTime{time}, speed, {}});
        clip.speedRamp = KeyframeTrack<double>(std::move(frames));
        return clip;
    };
    const std::vector<std::pair<double, double>> speedUp{{0, 1}, {1, 2}};
    const std::vector<std::pair<double, double>> slowMoIn{{0, 1}, {1, 0.25}};
    const std::vector<std::pair<double, double>> freeze{{0, 1}, {4.5, 0.01}, {5.5, 1}};
    struct Moment {
        double playhead, source, speed;
    };
    const struct {
        const char* name;
        Clip clip;
        std::vector<Moment> moments;
    } cases[] = {
        {"Speed Up, untrimmed", ramped(0, 10, speedUp), {{10.5, 0.75, 1.5}, {12, 1 + (2 - 400.0 / 600) * 2, 2}, {15, 1 + (5 - 400.0 / 600) * 2, 2}}},
        {"Speed Up, trimmed", ramped(2, 8, speedUp), {{10, 2, 2}, {11, 4, 2}, {12.5, 7, 2}}},
        {"Slow Mo In, trimmed at its end", ramped(0, 2, slowMoIn), {{10.8, 0.5, 0.625}, {12.4, 1.2, 0.25}, {13.2, 1.4, 0.25}}},
        {"Slow Mo In, trimmed past it", ramped(3, 4, slowMoIn), {{10, 3, 0.25}, {11.2, 3.3, 0.25}, {13.8, 3.95, 0.25}}},
        {"Freeze, untrimmed", ramped(0, 10, freeze), {{12, 1.01, 0.505}, {22, 5.5 + 12 - (5347.0 + 1188.0) / 600, 1}, {30, 10, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Moment& m : c.moments) {
            SCOPED_TRACE(m.playhead);
            EXPECT_NEAR(clipSourceTime(c.clip, m.playhead), m.source, 1e-9);
            EXPECT_NEAR(clipTimelineTime(c.clip, m.source), std::min(m.playhead, 10 + c.clip.timelineDuration().seconds), 1e-9);
            EXPECT_DOUBLE_EQ(c.clip.playbackSpeed(ProjectTime{m.source}), m.speed);
        }
    }
}

// ---- the canvas's pacing

TEST(PreviewPacing, EachFrameOfA60fpsRecordingBeginsOnceThoughTimersFireLate)
{
    // A 60 fps recording plays at rate 1 from 0. The canvas's timer fires `late` after the
    // time it was set for; composing takes 3 ms; a frame begun at t composes the recorded
    // frame due at t.
    constexpr qint64 ms = 1'000'000;
    constexpr qint64 recorded = 1'000'000'000 / 60;
    struct LateCase {
        const char* name;
        std::function<qint64(int)> late;
    };
    const LateCase cases[] = {
        {"on time", [](int) { return qint64(0); }},
        {"always 3 ms late", [](int) { return 3 * ms; }},
        {"0, 5 or 10 ms late", [](int i) { return (i % 3) * 5 * ms; }},
    };
    for (const LateCase& c : cases) {
        SCOPED_TRACE(c.name);
        FramePacing pacing;
        qint64 now = 0;
        qint64 shown = -1;
        std::vector<qint64> begun;
        std::set<qint64> composed;
        for (int i = 0; i < 600; ++i) {
            const qint64 next = (shown + 1) * recorded;
            const qint64 at = pacing.schedule(now, next);
            ASSERT_GE(at, now);
            now = at + c.late(i);
            pacing.begin(now);
            begun.push_back(now);
            shown = now / recorded;
            composed.insert(shown);
            now += 3 * ms;
        }
        // Every recorded frame from the first to the last, each once.
        EXPECT_EQ(composed.size(), 600u);
        EXPECT_EQ(*composed.rbegin() - *composed.begin(), 599);
        // Never more than 60 frames begun in a second (the timers' lateness aside).
        for (std::size_t i = 0; i + 60 < begun.size(); ++i)
            ASSERT_GE(begun[i + 60] - begun[i], 60 * FramePacing::kInterval - 10 * ms);
    }

    // Changes coming faster than 60 a second (a scrub, paused): frames begin a grid step
    // apart; one after a pause begins at once.
    FramePacing pacing;
    qint64 now = 5 * ms;
    std::vector<qint64> begun;
    for (int i = 0; i < 10; ++i) {
        now = pacing.schedule(now, std::nullopt);
        pacing.begin(now);
        begun.push_back(now);
        now += 1 * ms;   // the next change
    }
    for (std::size_t i = 1; i < begun.size(); ++i)
        EXPECT_EQ(begun[i] - begun[i - 1], FramePacing::kInterval);
    now += 1000 * ms;
    EXPECT_EQ(pacing.schedule(now, std::nullopt), now);
}

TEST(PreviewPacing, SlowFramesDoNotPushTheFramesAfterThem)
{
    // A 60 fps recording plays at rate 1 from 0; each frame is asked for once the one
    // before is in, with when the next picture is due (past or not). Timers fire 0, 1 or
    // 2 ms late. Most frames take 4 ms to compose, some longer than a recorded frame
    // lasts, but each is in before the frame after the next is due: no frame is left out,
    // and each begins just after its picture changes or, when the frame before came in
    // later than that, at once.
    constexpr qint64 ms = 1'000'000;
    constexpr qint64 recorded = 1'000'000'000 / 60;
    struct SlowCase {
        const char* name;
        std::function<qint64(int)> composing;
    };
    const SlowCase cases[] = {
        {"every 50th frame 20 ms", [](int i) { return (i % 50 == 49 ? 20 : 4) * ms; }},
        {"every 7th frame 26 ms", [](int i) { return (i % 7 == 6 ? 26 : 4) * ms; }},
        {"every other frame 18 ms", [](int i) { return (i % 2 == 1 ? 18 : 4) * ms; }},
    };
    for (const SlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        FramePacing pacing;
        qint64 in = 0;   // when the frame before came in
        qint64 shown = -1;
        std::set<qint64> composed;
        for (int i = 0; i < 600; ++i) {
            const qint64 next = (shown + 1) * recorded;
            const qint64 at = pacing.schedule(in, next);
            ASSERT_GE(at, in);
            const qint64 late = (i % 3) * ms;
            const qint64 begun = at + late;
            ASSERT_LE(begun, std::max(next + FramePacing::kAfterPictureChange, in) + late) << "frame " << i;
            pacing.begin(begun);
            shown = begun / recorded;
            composed.insert(shown);
            in = begun + c.composing(i);
        }
        EXPECT_EQ(composed.size(), 600u);
        EXPECT_EQ(*composed.rbegin() - *composed.begin(), 599);
    }
}

// ---- the renderer drawn by its canvas

namespace {

// Holds the composers back until it opens.
class Gate {
public:
    void open()
    {
        std::call_once(once_, [this] { promise_.set_value(); });
    }
    std::shared_future<void> opened() const { return opened_; }

private:
    std::promise<void> promise_;
    std::shared_future<void> opened_ = promise_.get_future().share();
    std::once_flag once_;
};

// Passes frames through as PassThroughComposer does, but only once the gate is open.
class GatedComposer : public PreviewComposer {
public:
    GatedComposer(ComposeLog& log, QSize canvas, std::shared_ptr<std::atomic<int>> entered, const Gate& gate)
        : inner_(log, canvas), entered_(std::move(entered)), opened_(gate.opened())
    {
    }
    Image composeFrame(const Image& source, const Clip& clip, ProjectTime sourceTime, const CursorTrack& cursor,
                       const EventTrack& events, const std::optional<Image>& cameraFrame) override
    {
        ++*entered_;
        opened_.wait();
        return inner_.composeFrame(source, clip, sourceTime, cursor, events, cameraFrame);
    }

private:
    PassThroughComposer inner_;
    std::shared_ptr<std::atomic<int>> entered_;
    std::shared_future<void> opened_;
};

}   // namespace

TEST_F(PreviewCanvasMovies, TheCanvasComposesOnAWorkerAndTakesUpOnlyTheNewestChange)
{
    Clip clip = indexClip();
    clip.timelineStart = ProjectTime{0};
    clip.sourceIn = ProjectTime{0};
    clip.speed = 1;
    MediaPlayer player({false, {}});
    ASSERT_TRUE(loadAndWait(player, bundleFolder() / "media" / "index.mov"));
    player.seek(0.5, SeekTolerance::exact);
    ASSERT_TRUE(waitUntil([&] {   // frames 15 to 17 held
        const std::optional<VideoFrame> frame = player.frameAt(17 * kFrame + 1e-6);
        return frame && frameIndexOf(frame->image) == 17;
    }));

    ComposeLog log;
    auto entered = std::make_shared<std::atomic<int>>(0);
    Gate gate;
    PreviewRenderer renderer(
        [&](QSize canvas, LookScales) { return std::make_unique<GatedComposer>(log, canvas, entered, gate); });
    renderer.update(&player, nullptr, clip, bundleFolder(), 15 * kFrame);
    PreviewCanvas canvas(renderer);
    const auto openAtExit = qScopeGuard([&] { gate.open(); });   // the canvas waits for its worker
    canvas.resize(64, 36);
    QSignalSpy rendered(&canvas, &PreviewCanvas::frameRendered);
    canvas.show();
    // The first frame is held on the worker while this thread goes on.
    ASSERT_TRUE(waitUntil([&] { return *entered == 1; }));
    EXPECT_TRUE(canvas.isComposing());
    EXPECT_TRUE(canvas.frame().isNull());
    // Two changes meanwhile: only the second is composed, once the first frame is in.
    renderer.update(&player, nullptr, clip, bundleFolder(), 16 * kFrame);
    canvas.markChanged();
    renderer.update(&player, nullptr, clip, bundleFolder(), 17 * kFrame);
    canvas.markChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(*entered, 1) << "nothing queues up behind the frame in hand";
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !canvas.frame().isNull() && frameIndexOf(canvas.frame().qimage()) == 17; }));
    EXPECT_EQ(*entered, 2);
    EXPECT_EQ(rendered.count(), 2);
    std::lock_guard guard(log.lock);
    EXPECT_EQ(log.sourceFrames, (std::vector<int>{15, 17}));
}

// While the player plays forward, a frame in hand makes the next picture a change of its
// own: each new picture is composed though nothing else marks a change (the player's ticks
// may come well after the picture is due).
TEST_F(PreviewCanvasMovies, WhilePlayingEachNewPictureIsComposedWithoutAMarkedChange)
{
    Clip clip = indexClip();
    clip.timelineStart = ProjectTime{0};
    clip.sourceIn = ProjectTime{0};
    clip.speed = 1;
    ManualSeconds clock;   // moves only when the test moves it
    MediaPlayer player({false, clock.clock()});
    ASSERT_TRUE(loadAndWait(player, bundleFolder() / "media" / "index.mov"));
    player.seek(15 * kFrame, SeekTolerance::exact);
    ASSERT_TRUE(waitUntil([&] {   // frames 15 to 17 held
        const std::optional<VideoFrame> frame = player.frameAt(17 * kFrame + 1e-6);
        return frame && frameIndexOf(frame->image) == 17;
    }));

    ComposeLog log;
    PreviewRenderer renderer(loggingComposers(log));
    renderer.update(&player, nullptr, clip, bundleFolder(), 15 * kFrame);
    PreviewCanvas canvas(renderer);
    canvas.resize(64, 36);
    player.play(1);
    canvas.show();   // the only change marked
    for (int frame = 15; frame <= 19; ++frame) {
        ASSERT_TRUE(waitUntil([&] { return log.lastSourceFrame() == frame; })) << "frame " << frame;
        clock.now += kFrame;
    }
    player.pause();
    ASSERT_TRUE(waitUntil([&] { return !canvas.isComposing(); }));
}
// ---- the preview in the editor's state

namespace {

class PreviewWidgetTest : public PreviewCanvasMovies {
protected:
    void SetUp() override
    {
        Project project = sampleProject("Preview");
        project.canvasSize = Size{64, 36};   // the movie's: the preview composes the clip's own size
        project.timeline.clips = {indexClip(), indexClip()};
        project.timeline.clips[1].name = "second";
        project.timeline.clips[1].timelineStart = ProjectTime{30};
        bundle = std::make_shared<ProjectBundle>(bundleFolder(), project);
        preview.setBundle(bundle);
        preview.resize(640, 360);
    }
    const Clip& clip(std::size_t index) const { return bundle->project().timeline.clips.at(index); }

    // Shows the preview with the first clip selected and the playhead at its start (before
    // it the file is black), and waits for its first picture.
    void showFirstClip()
    {
        editor.setSelectedClipID(clip(0).id);
        editor.setPlayheadTime(10);
        preview.show();
        ASSERT_TRUE(preview.player());
        ASSERT_TRUE(showsFrame(15));
    }
    int shownFrame() const
    {
        const Image& frame = preview.canvas()->frame();
        return frame.isNull() ? -1 : frameIndexOf(frame.qimage());
    }
    bool showsBlack() const
    {
        const Image& frame = preview.canvas()->frame();
        return !frame.isNull() && frame.qimage().pixelColor(frame.qimage().rect().center()) == QColor(Qt::black);
    }
    bool showsFrame(int index)
    {
        return waitUntil([&] { return shownFrame() == index; }, std::chrono::seconds(20));
    }
    void press(PreviewWidget::Shortcut which) { preview.shortcut(which)->trigger(); }
    // Waits until the playhead is `seconds`.
    bool playheadReaches(double seconds)
    {
        return waitUntil([&] { return std::abs(editor.playheadTime() - seconds) < 1e-6; }, std::chrono::seconds(20));
    }

    ManualSeconds clock;
    ComposeLog log;
    EditorState editor;
    std::shared_ptr<ProjectBundle> bundle;
    PreviewSoundMixes mixes;
    // Played without sound, on the clock: what is heard is PreviewSoundTest's.
    PreviewWidget preview{editor,
                          {clock.clock(), loggingComposers(log),
                           [](PlaybackFormat) -> Result<std::unique_ptr<SoundStream>, AudioPlayerError> {
                               return fail(AudioPlayerError{"no sound in these tests"});
                           },
                           &mixes}};
};

}  // namespace

TEST_F(PreviewWidgetTest, TheTenShortcutsAndTheBar)
{
    using S = PreviewWidget::Shortcut;
    const std::pair<S, QKeySequence> keys[] = {
        {S::playPause, QKeySequence(Qt::Key_Space)},
        {S::shuttleForward, QKeySequence(Qt::Key_L)},
        {S::shuttlePause, QKeySequence(Qt::Key_K)},
        {S::shuttleReverse, QKeySequence(Qt::Key_J)},
        {S::frameBack, QKeySequence(Qt::Key_Left)},
        {S::frameForward, QKeySequence(Qt::Key_Right)},
        {S::jumpBack, QKeySequence(Qt::SHIFT | Qt::Key_Left)},
        {S::jumpForward, QKeySequence(Qt::SHIFT | Qt::Key_Right)},
        {S::jumpToStart, QKeySequence(Qt::Key_Home)},
        {S::jumpToEnd, QKeySequence(Qt::Key_End)},
    };
    for (const auto& [which, sequence] : keys) {
        SCOPED_TRACE(preview.shortcut(which)->text().toStdString());
        EXPECT_EQ(preview.shortcut(which)->shortcut(), sequence);
        EXPECT_EQ(preview.shortcut(which)->shortcutContext(), Qt::WindowShortcut);
    }

    // No clip: the placeholder; the skip-to-start button still sets the playhead to 0,
    // Home does nothing; the play button still plays.
    bundle->update([](Project& project) { project.timeline.clips.clear(); });
    preview.show();
    editor.setSelectedClipID(Uuid::random());
    EXPECT_FALSE(preview.player());
    EXPECT_TRUE(preview.placeholder()->isVisible());
    editor.setPlayheadTime(75.5);
    EXPECT_EQ(preview.timecode()->text(), "01:15.500");
    press(S::jumpToStart);
    EXPECT_EQ(editor.playheadTime(), 75.5);
    preview.skipToStartButton()->click();
    EXPECT_EQ(editor.playheadTime(), 0);
    EXPECT_EQ(preview.playButton()->accessibleName(), "Play");
    preview.playButton()->click();
    EXPECT_TRUE(editor.isPlaying());
    EXPECT_EQ(preview.playButton()->accessibleName(), "Pause");
    EXPECT_EQ(preview.timecode()->accessibleName(), "Playhead at 00:00.000");
    // The bar sits centred in a band of its own below the picture, which it never covers.
    const QRect bar = preview.transportBar()->geometry();
    EXPECT_EQ(bar.bottom() + 1, preview.height() - 8);
    EXPECT_NEAR(bar.center().x(), preview.width() / 2, 1);
    EXPECT_EQ(preview.canvas()->geometry(), QRect(0, 0, preview.width(), bar.top() - 8));
    EXPECT_EQ(preview.placeholder()->geometry(), preview.canvas()->geometry());
}

// The editor shows its panes before it selects the first clip, and a project may be open
// with nothing selected: either way the paused preview composes the picture of the clip its
// player holds, before anything plays.
TEST_F(PreviewWidgetTest, AFreshPausedPreviewComposesTheClipItsPlayerHolds)
{
    const struct {
        const char* name;
        bool selectOnceShown;
    } cases[] = {{"nothing selected", false}, {"the first clip selected once shown", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ComposeLog composed;
        EditorState state;
        PreviewWidget fresh(state, {clock.clock(), loggingComposers(composed)});
        fresh.setBundle(bundle);
        fresh.resize(640, 360);
        state.setPlayheadTime(10);   // at the first clip; before it the file is black
        fresh.show();
        if (c.selectOnceShown)
            state.setSelectedClipID(clip(0).id);
        ASSERT_EQ(fresh.loadedClipID(), clip(0).id);
        // The clip's in point (source 0.5, frame 15), composed with the clip's look and drawn.
        ASSERT_TRUE(waitUntil([&] {
            const Image& frame = fresh.canvas()->frame();
            return !frame.isNull() && frameIndexOf(frame.qimage()) == 15;
        }, std::chrono::seconds(20)));
        EXPECT_EQ(composed.lastSourceFrame(), 15);
        EXPECT_DOUBLE_EQ(composed.lastCornerRadius(), clip(0).frame.cornerRadius);
        EXPECT_FALSE(state.isPlaying());
        EXPECT_FALSE(fresh.player()->isPlaying());
    }
}

TEST_F(PreviewWidgetTest, PlayingWritesTimelineTimeWithFramesOfTheMappedSourceTime)
{
    showFirstClip();
    EXPECT_EQ(preview.player()->currentTime(), 0.5);
    std::vector<double> playheads;
    QObject::connect(&editor, &EditorState::playheadTimeChanged, [&] { playheads.push_back(editor.playheadTime()); });
    press(PreviewWidget::Shortcut::playPause);
    ASSERT_TRUE(editor.isPlaying());
    EXPECT_EQ(preview.player()->rate(), 2);   // the clip's speed times 1
    // Each 0.1 s of the clock is 0.2 s of source and 0.1 s of timeline.
    for (int step = 1; step <= 7; ++step) {
        SCOPED_TRACE(step);
        clock.now += 0.1;
        ASSERT_TRUE(playheadReaches(10 + 0.1 * step));
        ASSERT_TRUE(showsFrame(static_cast<int>(std::lround((0.5 + 0.2 * step) * 30))));
        EXPECT_NEAR(log.lastTime(), 0.5 + 0.2 * step, 1e-9);
    }
    // At the clip's end playback goes on through the gap's black at the transport's rate,
    // then into the second clip from its start.
    clock.now += 1;
    ASSERT_TRUE(waitUntil([&] { return preview.loadedBlack().has_value(); }));
    EXPECT_FALSE(preview.loadedClipID());
    EXPECT_TRUE(editor.isPlaying());
    EXPECT_EQ(preview.player()->rate(), 1);
    ASSERT_TRUE(playheadReaches(10.75));
    clock.now += 4;
    ASSERT_TRUE(playheadReaches(14.75));
    clock.now += 16;
    ASSERT_TRUE(waitUntil([&] { return preview.loadedClipID() == clip(1).id; }));
    EXPECT_TRUE(editor.isPlaying());
    EXPECT_EQ(editor.selectedClipID(), clip(0).id) << "the selection stays";
    ASSERT_TRUE(playheadReaches(30));
    EXPECT_EQ(preview.player()->rate(), 2);
    // After the last clip it stops at that clip's end.
    clock.now += 1;
    ASSERT_TRUE(waitUntil([&] { return !editor.isPlaying(); }));
    EXPECT_DOUBLE_EQ(editor.playheadTime(), 30.75);
    EXPECT_TRUE(std::count(playheads.begin(), playheads.end(), 10.75) > 0) << "the first clip played to its end";
    ASSERT_TRUE(std::is_sorted(playheads.begin(), playheads.end()));
    EXPECT_GE(playheads.front(), 10);
    EXPECT_EQ(preview.transport().rate, 0);
}

TEST_F(PreviewWidgetTest, ScrubsStepsJumpsHomeAndEndMoveInTimelineTime)
{
    showFirstClip();
    // A scrub while paused: the picture follows.
    editor.setPlayheadTime(10.5);
    ASSERT_TRUE(showsFrame(45));
    EXPECT_DOUBLE_EQ(log.lastTime(), 1.5);

    using S = PreviewWidget::Shortcut;
    struct MoveCase {
        const char* name;
        S key;
        double from;
        double playhead;
        int frame;   // -1: black
    };
    const double stepped = 10 + (46 * kFrame - 0.5) / 2;
    const MoveCase moves[] = {
        {"frame forward", S::frameForward, 10.5, stepped, 46},
        {"frame back", S::frameBack, stepped, 10.5, 45},
        {"one second forward stops at the clip's end, where the black after it begins", S::jumpForward, 10.5, 10.75, -1},
        {"one second back", S::jumpBack, 10.51, 10.01, 15},   // source 1.52 to 0.52
        {"Home", S::jumpToStart, 10.5, 10, 15},
        {"End: the end of the timeline, in the last clip", S::jumpToEnd, 10.5, 30.75, 60 - 1},
    };
    for (const MoveCase& c : moves) {
        SCOPED_TRACE(c.name);
        editor.setPlayheadTime(c.from);
        ASSERT_TRUE(waitUntil([&] { return preview.player() && preview.player()->isLoaded(); }));
        press(c.key);
        ASSERT_TRUE(playheadReaches(c.playhead)) << editor.playheadTime();
        ASSERT_TRUE(c.frame < 0 ? waitUntil([&] { return showsBlack(); }) : showsFrame(c.frame));
    }
    // The skip buttons do the same.
    editor.setPlayheadTime(10.5);   // back in the first clip
    ASSERT_TRUE(showsFrame(45));
    preview.skipToStartButton()->click();
    EXPECT_EQ(editor.playheadTime(), 10);
    preview.skipToEndButton()->click();
    EXPECT_EQ(editor.playheadTime(), 30.75);
    editor.setPlayheadTime(10.5);
    ASSERT_TRUE(showsFrame(45));
    // The first clip's movie opens on a worker; the frame shown may be one composed before.
    ASSERT_TRUE(waitUntil([&] { return preview.player() && preview.player()->isLoaded(); }));
    // A frame step while playing stops first.
    press(S::jumpToStart);
    press(S::playPause);
    press(S::frameForward);
    EXPECT_FALSE(editor.isPlaying());
    ASSERT_TRUE(playheadReaches(10 + kFrame / 2));
}

TEST_F(PreviewWidgetTest, ThePictureIsTheClipUnderThePlayheadWhicheverIsSelected)
{
    // The second clip from source 1.0: its frames differ from the first's at each time.
    bundle->update([](Project& project) { project.timeline.clips[1].sourceIn = ProjectTime{1.0}; });
    showFirstClip();
    struct PlayheadCase {
        const char* name;
        double playhead;
        std::size_t selected;
        std::size_t shown;
        int frame;
    };
    const PlayheadCase cases[] = {
        {"into the second clip", 30.25, 0, 1, 45},            // source 1.0 + 0.25 x 2
        {"back into the first", 10.25, 0, 0, 30},             // source 0.5 + 0.25 x 2
        {"the second selected, the playhead in the first", 10.5, 1, 0, 45},
    };
    for (const PlayheadCase& c : cases) {
        SCOPED_TRACE(c.name);
        editor.setSelectedClipID(clip(c.selected).id);
        editor.setPlayheadTime(c.playhead);
        EXPECT_EQ(preview.loadedClipID(), clip(c.shown).id);
        ASSERT_TRUE(showsFrame(c.frame));
        EXPECT_EQ(editor.selectedClipID(), clip(c.selected).id) << "the preview never selects";
        EXPECT_FALSE(editor.isPlaying());
    }
    // A gap is black, as in the file, whichever clip is selected.
    for (const std::size_t selected : {0, 1}) {
        SCOPED_TRACE(selected);
        editor.setSelectedClipID(clip(selected).id);
        editor.setPlayheadTime(20);
        EXPECT_FALSE(preview.loadedClipID());
        ASSERT_TRUE(preview.loadedBlack());
        EXPECT_DOUBLE_EQ(preview.loadedBlack()->start, 10.75);
        EXPECT_DOUBLE_EQ(preview.loadedBlack()->end, 30);
        ASSERT_TRUE(waitUntil([&] { return showsBlack(); }));
        editor.setPlayheadTime(10.25);
        ASSERT_TRUE(showsFrame(30));
    }
}

// In black (before the first clip, in a gap) the keys and play move the playhead on the
// timeline as in a clip, and play goes on into the clip that follows.
TEST_F(PreviewWidgetTest, TheKeysAndPlayGoThroughBlack)
{
    editor.setPlayheadTime(20);
    preview.show();
    ASSERT_TRUE(preview.loadedBlack());
    ASSERT_TRUE(waitUntil([&] { return showsBlack(); }));
    using S = PreviewWidget::Shortcut;
    const struct {
        const char* name;
        S key;
        double playhead;
    } moves[] = {
        {"frame forward, by the project's frames", S::frameForward, 20 + 1.0 / 60},
        {"frame back", S::frameBack, 20 - 1.0 / 60},
        {"one second forward", S::jumpForward, 21},
        {"one second back", S::jumpBack, 19},
        {"one second back from near its start goes on into the clip before", S::jumpBack, 10.5},
        {"Home: where the black starts", S::jumpToStart, 10.75},
        {"End: the end of the file", S::jumpToEnd, 30.75},
    };
    for (const auto& c : moves) {
        SCOPED_TRACE(c.name);
        editor.setPlayheadTime(c.playhead == 10.5 ? 11.5 : 20);
        press(c.key);
        EXPECT_NEAR(editor.playheadTime(), c.playhead, 1e-9);
        EXPECT_FALSE(editor.isPlaying());
    }
    // J, K and L shuttle through the black on the clock.
    editor.setPlayheadTime(20);
    const struct {
        S key;
        double rate;
        double after;   // the playhead half a second of the clock later
    } shuttles[] = {{S::shuttlePause, 0, 20}, {S::shuttleForward, 1, 20.5}, {S::shuttleForward, 2, 21.5}, {S::shuttlePause, 0, 21.5}, {S::shuttleReverse, -1, 21}};
    for (const auto& c : shuttles) {
        SCOPED_TRACE(c.rate);
        press(c.key);
        EXPECT_EQ(preview.player()->rate(), c.rate);
        clock.now += 0.5;
        ASSERT_TRUE(playheadReaches(c.after)) << editor.playheadTime();
    }
    press(S::shuttlePause);
    // From the leading black, play goes on into the first clip at its start.
    editor.setPlayheadTime(9.5);
    ASSERT_TRUE(preview.loadedBlack());
    EXPECT_DOUBLE_EQ(preview.loadedBlack()->start, 0);
    press(S::playPause);
    clock.now += 0.5;
    ASSERT_TRUE(waitUntil([&] { return preview.loadedClipID() == clip(0).id; }));
    EXPECT_TRUE(editor.isPlaying());
    ASSERT_TRUE(playheadReaches(10));
    ASSERT_TRUE(showsFrame(15));
}

// A take recorded into the place of the clip under the playhead, as a new clip or as new
// media of the same clip, and the clip slipped in place: the player holds the movie and the
// time the playhead now stands on, and the picture is that movie's frame there.
TEST_F(PreviewWidgetTest, ATakeInTheClipsPlaceIsShownWhereThePlayheadStands)
{
    const std::filesystem::path take = bundleFolder() / "media" / "take.mov";
    if (!std::filesystem::exists(take)) {
        ASSERT_TRUE(makeColorMovie(take.string(), {"blue", "blue"}, "64x36"));
    }
    const Project original = bundle->project();
    const auto middleIsBlue = [&] {
        const Image& frame = preview.canvas()->frame();
        if (frame.isNull())
            return false;
        const QColor c = frame.qimage().pixelColor(frame.width() / 2, frame.height() / 2);
        return c.blue() > 150 && c.red() < 70 && c.green() < 70;
    };
    struct TakeCase {
        const char* name;
        std::function<void(Project&)> edit;
        double sourceTime;   // the player's time at the playhead afterwards
        int frame;           // the index movie's frame shown; -1: the blue take
    };
    const auto retake = [](Clip& clip) {
        clip.sourceVideoPath = "media/take.mov";
        clip.sourceIn = ProjectTime{0};
        clip.sourceOut = ProjectTime{2};
        clip.speed = 1;
    };
    const TakeCase cases[] = {
        {"a new take in its place", [&](Project& project) {
             Clip added = project.timeline.clips[0];
             added.id = Uuid::random();
             retake(added);
             project.timeline.clips[0] = added;
         }, 0.25, -1},
        {"new media of the same clip", [&](Project& project) { retake(project.timeline.clips[0]); }, 0.25, -1},
        {"the clip slipped in place", [](Project& project) {
             Clip& clip = project.timeline.clips[0];
             clip.sourceIn = ProjectTime{1.0};
             clip.sourceOut = ProjectTime{2.0};
             clip.speed = 1;
         }, 1.25, 37},
    };
    showFirstClip();
    for (const TakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        bundle->update([&](Project& project) { project = original; });
        editor.setPlayheadTime(10.25);   // source 0.5 + 0.25 x 2
        ASSERT_EQ(preview.loadedClipID(), original.timeline.clips[0].id);
        ASSERT_TRUE(showsFrame(30));
        bundle->update(c.edit);
        const Clip& now = clip(0);
        EXPECT_EQ(preview.loadedClipID(), now.id);
        ASSERT_TRUE(preview.player());
        EXPECT_NEAR(preview.player()->currentTime(), c.sourceTime, 1e-6);
        EXPECT_DOUBLE_EQ(editor.playheadTime(), 10.25) << "the playhead stays where it stood";
        if (c.frame < 0) {
            EXPECT_TRUE(waitUntil(middleIsBlue, std::chrono::seconds(20))) << "shows frame " << shownFrame();
        } else {
            EXPECT_TRUE(showsFrame(c.frame)) << "shows frame " << shownFrame();
        }
    }
}

TEST_F(PreviewWidgetTest, PlayCrossesACutIntoTheClipThatFollows)
{
    // The second clip starts where the first ends (10.75), from source 1.0 to 2.0 at speed 2.
    bundle->update([](Project& project) {
        project.timeline.clips[1].timelineStart = ProjectTime{10.75};
        project.timeline.clips[1].sourceIn = ProjectTime{1.0};
    });
    showFirstClip();
    press(PreviewWidget::Shortcut::playPause);
    clock.now += 0.5;
    ASSERT_TRUE(playheadReaches(10.5));
    ASSERT_TRUE(showsFrame(45));
    clock.now += 0.5;   // past the cut
    ASSERT_TRUE(waitUntil([&] { return preview.loadedClipID() == clip(1).id; }));
    EXPECT_TRUE(editor.isPlaying());
    EXPECT_EQ(preview.player()->rate(), 2);
    ASSERT_TRUE(playheadReaches(10.75));
    ASSERT_TRUE(showsFrame(30));   // the second clip's in point
    clock.now += 0.1;
    ASSERT_TRUE(playheadReaches(10.85));
    ASSERT_TRUE(showsFrame(36));
    clock.now += 1;
    ASSERT_TRUE(waitUntil([&] { return !editor.isPlaying(); }));
    EXPECT_DOUBLE_EQ(editor.playheadTime(), 11.25);
    EXPECT_EQ(preview.loadedClipID(), clip(1).id);
}

// A clip on the row below the first, from 9.8 to 10.8 (source 0 to 2 at speed 2): it plays up
// to the first clip's start, the first clip plays over it, and it goes on after, as the
// export lays them out.
TEST_F(PreviewWidgetTest, PlayGoesUnderAnUpperClipAndBackOut)
{
    bundle->update([](Project& project) {
        Clip& lower = project.timeline.clips[1];
        lower.timelineStart = ProjectTime{9.8};
        lower.sourceIn = ProjectTime{0};
        lower.trackIndex = 1;
    });
    editor.setSelectedClipID(clip(1).id);
    editor.setPlayheadTime(9.8);
    preview.show();
    ASSERT_EQ(preview.loadedClipID(), clip(1).id);
    ASSERT_TRUE(showsFrame(0));
    press(PreviewWidget::Shortcut::playPause);
    clock.now += 0.1;
    ASSERT_TRUE(playheadReaches(9.9));
    ASSERT_TRUE(showsFrame(6));
    clock.now += 0.15;   // past the upper clip's start
    ASSERT_TRUE(waitUntil([&] { return preview.loadedClipID() == clip(0).id; }));
    EXPECT_TRUE(editor.isPlaying());
    clock.now += 0.85;   // past the upper clip's end
    ASSERT_TRUE(waitUntil([&] { return preview.loadedClipID() == clip(1).id; }));
    clock.now += 1;
    ASSERT_TRUE(waitUntil([&] { return !editor.isPlaying(); }));
    EXPECT_NEAR(editor.playheadTime(), 10.8, 1e-6);
    EXPECT_EQ(preview.loadedClipID(), clip(1).id);
}

TEST_F(PreviewWidgetTest, APlayheadMovedWhilePlayingPlaysOnFromThere)
{
    showFirstClip();
    press(PreviewWidget::Shortcut::playPause);
    clock.now += 0.1;
    ASSERT_TRUE(playheadReaches(10.1));
    editor.setPlayheadTime(10.5);   // as a click on the ruler does
    EXPECT_TRUE(editor.isPlaying());
    EXPECT_DOUBLE_EQ(preview.player()->currentTime(), 1.5);
    clock.now += 0.1;
    ASSERT_TRUE(playheadReaches(10.6));
    ASSERT_TRUE(showsFrame(51));
}

TEST_F(PreviewWidgetTest, ATickQueuedBeforeAReloadNeverReachesThePlayhead)
{
    showFirstClip();
    editor.setPlayheadTime(3);   // in the black before the clip
    press(PreviewWidget::Shortcut::playPause);
    int ticks = 0;
    // Connected after the preview: the preview's handling of the tick is queued already
    // when this moves the second clip under the playhead.
    QObject::connect(preview.player(), &MediaPlayer::timeChanged, &editor, [&] {
        if (ticks++ == 0)
            bundle->update([](Project& project) { project.timeline.clips[1].timelineStart = ProjectTime{2.9}; });
    });
    QSignalSpy playheads(&editor, &EditorState::playheadTimeChanged);
    clock.now += 0.1;
    ASSERT_TRUE(waitUntil([&] { return ticks > 0; }));
    ASSERT_EQ(preview.loadedClipID(), clip(1).id);
    // Everything queued so far runs.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(playheads.count(), 0);
    EXPECT_EQ(editor.playheadTime(), 3);
}

TEST_F(PreviewWidgetTest, TheCameraPlaysInASecondMutedPlayerAndLeavingReleasesBoth)
{
    bundle->update([](Project& project) {
        Clip& first = project.timeline.clips[0];
        first.sourceCameraPath = "media/camera.mov";
        first.camera.isEnabled = true;
    });
    showFirstClip();
    ASSERT_TRUE(preview.cameraPlayer());
    EXPECT_TRUE(waitUntil([&] { return log.lastWithCamera(); }));
    press(PreviewWidget::Shortcut::shuttleForward);   // a fresh preview: 2, times the speed 2
    EXPECT_EQ(preview.player()->rate(), 4);
    EXPECT_EQ(preview.cameraPlayer()->rate(), 4);
    EXPECT_FALSE(preview.cameraPlayer()->isSounding());

    preview.hide();
    EXPECT_FALSE(editor.isPlaying());
    EXPECT_FALSE(preview.player());
    EXPECT_FALSE(preview.cameraPlayer());
    preview.show();
    EXPECT_TRUE(preview.player());
}

// A clip whose movie is not a regular file (here a FIFO no one writes) shows black as a
// missing movie does, and at once: the movies open on a worker, which refuses it. A camera
// movie that is one is left out. The clip still plays through on the clock.
TEST_F(PreviewWidgetTest, AMovieThatIsNoRegularFileShowsBlackAndTheClipStillPlays)
{
    TempDir odd;
    std::filesystem::create_directories(odd / "media");
    ASSERT_EQ(::mkfifo((odd / "media" / "index.mov").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((odd / "media" / "camera.mov").c_str(), 0600), 0);
    Project project = bundle->project();
    project.timeline.clips.resize(1);
    project.timeline.clips[0].sourceCameraPath = "media/camera.mov";
    project.timeline.clips[0].camera.isEnabled = true;
    bundle = std::make_shared<ProjectBundle>(odd.path(), project);
    preview.setBundle(bundle);
    editor.setSelectedClipID(clip(0).id);
    editor.setPlayheadTime(10);
    preview.show();
    ASSERT_TRUE(preview.player());
    ASSERT_TRUE(preview.cameraPlayer());
    EXPECT_TRUE(preview.player()->isLoading());
    QSignalSpy opened(preview.player(), &MediaPlayer::loadFinished);
    ASSERT_TRUE(opened.wait(20000));
    EXPECT_FALSE(opened.first().at(0).toBool());
    ASSERT_TRUE(preview.player()->loadError());
    EXPECT_EQ(preview.player()->loadError()->description(), (odd / "media" / "index.mov").string() + ": Not a regular file");
    ASSERT_TRUE(waitUntil([&] { return preview.cameraPlayer() == nullptr; }));
    EXPECT_EQ(preview.loadedClipID(), clip(0).id);
    EXPECT_TRUE(preview.canvas()->isVisible()) << "the renderer, not the placeholder";
    EXPECT_FALSE(preview.player()->frameAt(0.5));
    EXPECT_EQ(log.count(), 0u) << "no frame to compose";

    press(PreviewWidget::Shortcut::playPause);
    clock.now += 0.25;
    ASSERT_TRUE(playheadReaches(10.25));
    clock.now += 1;
    ASSERT_TRUE(waitUntil([&] { return !editor.isPlaying(); }));
    EXPECT_DOUBLE_EQ(editor.playheadTime(), 10.75);
}

TEST_F(PreviewWidgetTest, WithoutSoundTheClipStillPlays)
{
    bundle->update([](Project& project) {
        project.timeline.clips[0].speed = 1;
        project.timeline.clips.resize(1);   // nothing to play on into
    });
    showFirstClip();
    press(PreviewWidget::Shortcut::playPause);
    EXPECT_FALSE(preview.player()->isSounding());
    clock.now += 0.5;
    EXPECT_TRUE(playheadReaches(10.5));
    EXPECT_TRUE(showsFrame(30));
    clock.now += 5;
    EXPECT_TRUE(waitUntil([&] { return !editor.isPlaying(); }));
    EXPECT_DOUBLE_EQ(editor.playheadTime(), 11.5);
}

// A clip of a generated movie shown in a preview at 1 s, drawn again once the player's
// frame at 1 s is in, and the pane saved in build/screenshots.
class PreviewScreenshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureDarkWidgetApplication();
        std::filesystem::create_directories(folder_ / "media");
        preview_ = std::make_unique<PreviewWidget>(editor_);
    }

    const TempDir& folder() const { return folder_; }

    void showAndSave(Clip clip, QSize movie, QSize pane, const char* fileName)
    {
        const std::string movieSource = "testsrc2=s=" + std::to_string(movie.width()) + "x"
                                        + std::to_string(movie.height()) + ":r=30:d=2";
        ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", movieSource, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                               "yuv420p", (folder_ / "media" / "screen.mov").string()}));
        clip.sourceVideoPath = "media/screen.mov";
        clip.sourceSize = Size{double(movie.width()), double(movie.height())};
        Project project = sampleProject("Screenshot");
        project.canvasSize = clip.sourceSize;
        project.timeline.clips = {clip};
        bundle_ = std::make_shared<ProjectBundle>(folder_.path(), project);
        preview_->setBundle(bundle_);
        preview_->resize(pane);
        editor_.setSelectedClipID(clip.id);
        editor_.setPlayheadTime(1.0);
        preview_->show();
        QSignalSpy rendered(preview_->canvas(), &PreviewCanvas::frameRendered);
        ASSERT_TRUE(waitUntil([&] {
            return preview_->player() && preview_->player()->frameAt(1.0)
                   && preview_->player()->frameAt(1.0)->time.seconds() > 0.9 && rendered.count() > 0
                   && !preview_->canvas()->frame().isNull() && !preview_->renderer().isLoadingTracks()
                   && preview_->canvas()->frame().pixel(preview_->canvas()->frame().width() / 2,
                                                        preview_->canvas()->frame().height() / 2) != 0xff000000u;
        }));
        rendered.clear();
        preview_->canvas()->markChanged();
        ASSERT_TRUE(rendered.wait(10000));
        const std::filesystem::path shots = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
        std::filesystem::create_directories(shots);
        EXPECT_TRUE(preview_->grab().save(QString::fromStdString((shots / fileName).string()), "PNG"));
    }

    QSize composed() const { return preview_->canvas()->frame().size(); }
    int paneWidth() const { return preview_->width(); }
    PreviewCanvas& canvas() const { return *preview_->canvas(); }
    ProjectBundle& bundle() const { return *bundle_; }

private:
    TempDir folder_;
    EditorState editor_;
    std::unique_ptr<PreviewWidget> preview_;
    std::shared_ptr<ProjectBundle> bundle_;
};

TEST_F(PreviewScreenshot, TheClipWithTheTypicalLook)
{
    showAndSave(sampleClip("screen", 0, 0, 2), QSize(640, 360), QSize(800, 450), "preview-typical-look.png");
    EXPECT_EQ(composed(), QSize(640, 360));
}

TEST_F(PreviewScreenshot, EveryLayerAtASmallDrawnSize)
{
    Clip clip = sampleClip("screen", 0, 0, 2);
    addEveryLayer(clip, 2);
    const auto [cursor, events] = everyLayerTracks(2);
    ASSERT_TRUE(cursor.writeAtomically(folder() / "media" / "cursor.json"));
    ASSERT_TRUE(events.writeAtomically(folder() / "media" / "events.json"));
    clip.sourceCursorPath = "media/cursor.json";
    clip.sourceEventsPath = "media/events.json";
    showAndSave(clip, QSize(1920, 1080), QSize(560, 315), "preview-every-layer-small.png");
    // Composed at the size it is drawn, not at the clip's 1920 x 1080.
    EXPECT_LE(composed().width(), paneWidth());
    EXPECT_EQ(composed(), PreviewRenderer::composedSize(clip, composed()));
}

// The image kind without a picture: the canvas gets the dark missing-picture fill, in the
// composed frame as in the file, and the preview alone draws a line over it asking for a
// picture; once one is chosen the picture fills the canvas and the line goes.
TEST_F(PreviewScreenshot, AnImageBackgroundWithoutAPictureIsAskedForOverThePicture)
{
    Clip clip = sampleClip("screen", 0, 0, 2);
    clip.background.value = BackgroundStyle::CustomImage{};
    // A wide margin without a shadow: the fill alone lies under the line.
    clip.frame.paddingFraction = 0.2;
    clip.frame.shadow.opacity = 0;
    showAndSave(clip, QSize(640, 360), QSize(800, 450), "preview-image-background-missing.png");
    EXPECT_EQ(canvas().notice(), localizedText("preview.bg.imageMissing"));
    const QRect box = canvas().noticeRect();
    ASSERT_FALSE(box.isEmpty());
    EXPECT_TRUE(canvas().rect().contains(box));

    // The frame, which the export composes alike, is the plain fill where the line is drawn.
    const QImage frame = canvas().frame().qimage();
    const PreviewRenderer::Fit fit = PreviewRenderer::aspectFit(QSizeF(frame.size()), QSizeF(canvas().size()));
    const QRect underLine(((QPointF(box.topLeft()) - fit.offset) / fit.scale).toPoint(),
                          ((QPointF(box.bottomRight()) - fit.offset) / fit.scale).toPoint());
    ASSERT_TRUE(frame.rect().contains(underLine));
    const QColor missing = QColor::fromRgbF(0.08f, 0.08f, 0.1f);
    for (const QPoint at : {underLine.topLeft(), underLine.center(), underLine.bottomRight()}) {
        const QColor shown = frame.pixelColor(at);
        EXPECT_LE(std::abs(shown.red() - missing.red()) + std::abs(shown.green() - missing.green())
                      + std::abs(shown.blue() - missing.blue()), 6) << at.x() << "," << at.y();
    }
    // The widget shows the line there, in the accent colour.
    const QImage drawn = canvas().grab().toImage();
    const QColor accent = Brand::primary();
    int accentPixels = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor pixel = drawn.pixelColor(x, y);
            accentPixels += std::abs(pixel.red() - accent.red()) + std::abs(pixel.green() - accent.green())
                                + std::abs(pixel.blue() - accent.blue()) < 60;
        }
    EXPECT_GT(accentPixels, 20);

    // A chosen picture fills the canvas and the line goes.
    QImage picture(32, 18, QImage::Format_RGB32);
    picture.fill(QColor(0, 200, 0));
    const std::filesystem::path file = bundle().folder() / "media" / "green.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG"));
    const Result<Bytes, FileBookmark::Error> bookmark = FileBookmark::make(file);
    ASSERT_TRUE(bookmark);
    bundle().update([&](Project& project) {
        project.timeline.clips[0].background.value = BackgroundStyle::CustomImage{*bookmark};
    });
    ASSERT_TRUE(waitUntil([&] {
        const Image& now = canvas().frame();
        return !now.isNull() && QColor(now.qimage().pixel(underLine.center())).green() > 150;
    }));
    EXPECT_TRUE(canvas().notice().isEmpty());
    EXPECT_TRUE(canvas().noticeRect().isEmpty());
}
