// The editor's preview playing a 1080p60 recording with the typical look (the export
// bench's: see TypicalLookClip.h), or with every look layer on, at rate 1, offscreen: milliseconds per preview frame to decode (one
// reader, decode and conversion to BGRA at the size the preview asked its player for) and
// to compose, and the recorded frames due in the 10 s after play began that the preview
// never showed, with how far ahead of its due time the player held each frame and the
// hand-over from a frame due and held to its composing. Play begins once the paused preview
// shows its first frame, as in the editor. The cinematic effects but film grain are left out (see bench_compositor).
//   bench_preview [every-layer] <recording of at least 11 s at 1920x1080, 60 fps>
#include "EveryLayerClip.h"
#include "TypicalLookClip.h"

#include "Document/ProjectBundle.h"
#include "TestSupport/ProjectSamples.h"
#include "Platform/Media/MediaPlayer.h"
#include "Platform/Media/MediaReader.h"
#include "UI/Editor/EditorState.h"
#include "UI/Preview/PreviewCanvas.h"
#include "UI/Preview/PreviewWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

namespace {

constexpr double kSeconds = 10;
constexpr int kFramesPerSecond = 60;

// Decoding and conversion (to `size`, the movie's own when absent) of the first two
// seconds, one reader on this thread: milliseconds per frame of both, and of each alone.
struct DecodeCost {
    double total = -1;
    double decoding = -1;
    double converting = -1;
};
DecodeCost decodeMilliseconds(const std::filesystem::path& recording, std::optional<QSize> size)
{
    auto reader = MediaReader::open(recording);
    if (!reader || !(*reader)->setVideoOutput({size, FrameOrientation::upright}))
        return {};
    VideoFrameConverter converter(recording);
    qint64 decoding = 0;
    qint64 converting = 0;
    QElapsedTimer timer;
    int frames = 0;
    for (; frames < 2 * kFramesPerSecond; ++frames) {
        timer.start();
        auto decoded = (*reader)->decodeVideoFrame();
        decoding += timer.nsecsElapsed();
        if (!decoded || !*decoded)
            break;
        timer.start();
        auto frame = converter.convert(**decoded);
        converting += timer.nsecsElapsed();
        if (!frame)
            break;
    }
    if (frames == 0)
        return {};
    const auto perFrame = [&](qint64 nanoseconds) { return static_cast<double>(nanoseconds) / 1e6 / frames; };
    return {perFrame(decoding + converting), perFrame(decoding), perFrame(converting)};
}

// Times each frame composed; `begin` tells what is composed (before composing: the
// player may let go of the frame meanwhile), `end` takes that with the time it took.
template <typename Record>
struct TimedComposer : PreviewComposer {
    TimedComposer(std::unique_ptr<PreviewComposer> inner, std::function<Record(const Image&, double)> begin,
                  std::function<void(Record)> end)
        : inner_(std::move(inner)), begin_(std::move(begin)), end_(std::move(end))
    {
    }
    Image composeFrame(const Image& source, const Clip& clip, ProjectTime time, const CursorTrack& cursor,
                       const EventTrack& events, const std::optional<Image>& camera) override
    {
        Record record = begin_(source, time.seconds);
        QElapsedTimer timer;
        timer.start();
        Image composed = inner_->composeFrame(source, clip, time, cursor, events, camera);
        record.milliseconds = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        end_(std::move(record));
        return composed;
    }
    std::optional<QSize> recordingSize(const Clip& clip) const override { return inner_->recordingSize(clip); }
    std::unique_ptr<PreviewComposer> inner_;
    std::function<Record(const Image&, double)> begin_;
    std::function<void(Record)> end_;
};

}   // namespace

int main(int argc, char** argv)
{
    const bool everyLayer = argc == 3 && std::string_view(argv[1]) == "every-layer";
    if (argc != 2 && !everyLayer) {
        std::fprintf(stderr, "usage: %s [every-layer] <recording>\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::filesystem::path recording = std::filesystem::absolute(argv[argc - 1]);
    const std::filesystem::path bundleFolder = std::filesystem::temp_directory_path() / "velnor-bench-preview";
    std::filesystem::create_directories(bundleFolder / "media");
    std::filesystem::remove(bundleFolder / "media" / "rec.mov");
    std::filesystem::create_symlink(recording, bundleFolder / "media" / "rec.mov");

    // Room after the window for a start that is a few frames late.
    Clip clip = sampleClip("bench", 0, 0, kSeconds + 0.9);
    clip.sourceVideoPath = "media/rec.mov";
    clip.sourceSize = Size{1920, 1080};
    if (everyLayer)
        addEveryLayer(clip, bundleFolder, kSeconds + 0.9);
    else
        addTypicalLook(clip, bundleFolder, kSeconds + 0.9);
    Project project = sampleProject("Preview bench");
    project.timeline.clips = {clip};
    auto bundle = std::make_shared<ProjectBundle>(bundleFolder, project);

    // Frames are composed on the preview's worker: what it records is guarded.
    struct Composed {
        int frame;   // the recorded frame composed, -1 when it could not be told
        QSize source;
        double milliseconds;
        qint64 began;   // nanoseconds of `clock`
    };
    std::mutex lock;
    std::vector<Composed> paused;
    std::vector<Composed> played;
    std::atomic<bool> playing = false;
    std::atomic<const MediaPlayer*> player = nullptr;
    QElapsedTimer clock;
    clock.start();
    // The frame a picture was converted from: the player's frame at the time composed, when
    // it is the very picture (a frame already let go of is not guessed).
    const auto frameOf = [&](const Image& source, double seconds) {
        if (const MediaPlayer* current = player)
            if (const std::optional<VideoFrame> frame = current->frameAt(seconds);
                frame && frame->image.cacheKey() == source.qimage().cacheKey())
                return static_cast<int>(std::lround(frame->time.seconds() * kFramesPerSecond));
        return -1;
    };

    EditorState editor;
    PreviewWidget::Options options;
    options.playLead = kPreviewPlayLead;   // as in the editor
    QSize composedCanvas;
    options.composers = [&](QSize canvas, LookScales scales) {
        composedCanvas = canvas;   // made on the main thread
        return std::make_unique<TimedComposer<Composed>>(compositorComposers()(canvas, scales), [&](const Image& source, double seconds) {
            return Composed{frameOf(source, seconds), source.size(), 0, clock.nsecsElapsed()};
        }, [&](Composed composed) {
            std::lock_guard guard(lock);
            (playing ? played : paused).push_back(composed);
        });
    };
    // As the editor does: the pane is shown, then the first clip selected.
    PreviewWidget widget(editor, options);
    widget.setBundle(bundle);
    widget.resize(1280, 720);
    widget.show();
    editor.setSelectedClipID(clip.id);
    player = widget.player();
    if (!player) {
        std::fprintf(stderr, "the preview loaded no player\n");
        return 1;
    }

    // The main thread's longest wait between two timer ticks while playing: how long the
    // editor stops answering.
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        if (sinceTick.isValid())
            longestStall = std::max(longestStall, sinceTick.elapsed());
        sinceTick.start();
    });

    // When the main thread first saw each recorded frame held by the player (nanoseconds of
    // `clock`), from play on: the frames already held then count as held at play.
    std::map<int, qint64> heldAt;
    const auto noteHeld = [&] {
        const MediaPlayer* current = player;
        if (!playing || !current)
            return;
        const qint64 now = clock.nsecsElapsed();
        const double seconds = current->currentTime();
        if (const std::optional<VideoFrame> frame = current->frameAt(seconds))
            heldAt.emplace(static_cast<int>(std::lround(frame->time.seconds() * kFramesPerSecond)), now);
        for (std::optional<double> next = current->nextFrameTime(seconds); next; next = current->nextFrameTime(*next))
            heldAt.emplace(static_cast<int>(std::lround(*next * kFramesPerSecond)), now);
    };
    QObject::connect(player, &MediaPlayer::frameArrived, noteHeld);

    // Plays once the paused preview shows the clip's first frame from a picture of the size
    // the player was asked for: what the editor shows before anyone presses play.
    int firstFrame = -1;   // on screen when play began
    qint64 playedAt = 0;
    std::optional<QSize> frameSize;
    QObject::connect(widget.canvas(), &PreviewCanvas::frameRendered, [&] {
        if (playing)
            return;
        frameSize = widget.player()->frameSize();
        {
            std::lock_guard guard(lock);
            if (paused.empty() || paused.back().source != frameSize.value_or(QSize(1920, 1080)))
                return;
            firstFrame = paused.back().frame;
        }
        if (firstFrame < 0) {
            std::fprintf(stderr, "the paused frame could not be told\n");
            app.exit(1);
            return;
        }
        playing = true;
        playedAt = clock.nsecsElapsed();
        noteHeld();
        editor.setIsPlaying(true);
        ticks.start(5);
    });

    // The window: every frame due in the 10 s after play began, the one on screen then
    // first. It ends once the player is past the window's last frame: a frame not composed
    // by then never will be.
    double playedSeconds = 0;
    double wallSeconds = 0;
    bool finished = false;
    const auto stop = [&] {
        ticks.stop();
        editor.setIsPlaying(false);
        // The frame in hand is taken in, whatever it is.
        if (!widget.canvas()->isComposing())
            app.quit();
        else
            QObject::connect(widget.canvas(), &PreviewCanvas::frameRendered, &app, &QApplication::quit);
    };
    // Ticks of the player's clock at which the frame due was not decoded yet: the decoding
    // fell behind (a frame decoded in time but composed late is the composing's delay).
    int ticked = 0;
    int decodedLate = 0;
    QObject::connect(player, &MediaPlayer::timeChanged, [&](double seconds) {
        noteHeld();
        if (playing && !finished) {
            ++ticked;
            const std::optional<VideoFrame> held = player.load()->frameAt(seconds);
            if (!held || std::lround(held->time.seconds() * kFramesPerSecond) < std::floor(seconds * kFramesPerSecond + 1e-6))
                ++decodedLate;
        }
        if (!playing || finished || seconds * kFramesPerSecond < firstFrame + kSeconds * kFramesPerSecond)
            return;
        finished = true;
        playedSeconds = seconds - static_cast<double>(firstFrame) / kFramesPerSecond;
        wallSeconds = static_cast<double>(clock.nsecsElapsed() - playedAt) / 1e9;
        stop();
    });
    QObject::connect(player, &MediaPlayer::reachedEnd, [&] {
        if (!finished) {
            std::fprintf(stderr, "the recording ended before the window did\n");
            app.exit(1);
        }
    });
    QTimer::singleShot(60'000, [&] {
        std::fprintf(stderr, "no result after 60 s (%s)\n", playing ? "playing" : "the paused preview showed nothing");
        app.exit(1);
    });
    if (const int failed = app.exec())
        return failed;
    std::lock_guard guard(lock);

    const int expected = static_cast<int>(kSeconds * kFramesPerSecond);
    std::set<int> shown{firstFrame};
    double composeTotal = 0;
    int unknown = 0;
    std::optional<Composed> firstPlayed;
    for (const Composed& composed : played) {
        composeTotal += composed.milliseconds;
        if (composed.frame < 0)
            ++unknown;
        else if (composed.frame < firstFrame + expected)
            shown.insert(composed.frame);
        if (!firstPlayed && composed.frame >= 0)
            firstPlayed = composed;
    }
    const double compose = played.empty() ? -1 : composeTotal / static_cast<double>(played.size());
    const DecodeCost cost = decodeMilliseconds(recording, frameSize);
    const double decode = cost.total;
    std::printf("decode %.2f ms + compose %.2f ms = %.2f ms per preview frame (%zu composed on %dx%d)\n", decode,
                compose, decode + compose, played.size(), composedCanvas.width(), composedCanvas.height());
    std::printf("decode: %.2f ms decoding + %.2f ms converting\n", cost.decoding, cost.converting);
    std::printf("pictures decoded at %s\n",
                frameSize ? QStringLiteral("%1x%2").arg(frameSize->width()).arg(frameSize->height()).toUtf8().constData()
                          : "the movie's size");
    std::printf("paused before play: %zu frames composed, the first in %.1f ms, the last in %.1f ms\n", paused.size(),
                paused.front().milliseconds, paused.back().milliseconds);
    if (firstPlayed)
        std::printf("first frame composed after play: frame %d (on screen at play: %d), begun %.1f ms after play\n",
                    firstPlayed->frame, firstFrame, static_cast<double>(firstPlayed->began - playedAt) / 1e6);
    std::printf("window: %.3f s of the recording in %.3f s of wall time\n", playedSeconds, wallSeconds);
    std::printf("frames dropped over %.0f s at rate 1 with %s: %d of %d", kSeconds,
                everyLayer ? "every layer" : "the typical look", expected - static_cast<int>(shown.size()), expected);
    std::printf(unknown ? " (%d composed frames could not be told)\n" : "\n", unknown);
    std::printf("longest main-thread stall while playing: %lld ms\n", static_cast<long long>(longestStall));
    std::printf("ticks without the due frame decoded: %d of %d\n", decodedLate, ticked);
    // Where frames went missing: the frames composed around each gap, each with when it
    // began after it was due (a frame is due at play + its distance from the first frame).
    const auto due = [&](int frame) {
        return playedAt + static_cast<qint64>(std::llround((frame - firstFrame) * 1e9 / kFramesPerSecond));
    };
    int repeated = 0;
    int gaps = 0;
    for (std::size_t i = 1; i < played.size(); ++i) {
        const Composed& before = played[i - 1];
        const Composed& after = played[i];
        if (before.frame < 0 || after.frame < 0 || after.frame >= firstFrame + expected)
            continue;
        if (after.frame == before.frame)
            ++repeated;
        if (after.frame > before.frame + 1 && ++gaps <= 10)
            std::printf("  gap: frame %d began %+.1f ms from its due time (took %.1f ms), then frame %d %+.1f ms\n",
                        before.frame, static_cast<double>(before.began - due(before.frame)) / 1e6, before.milliseconds,
                        after.frame, static_cast<double>(after.began - due(after.frame)) / 1e6);
    }
    std::printf("frames composed again while playing (the picture unchanged): %d\n", repeated);

    // Per frame of the window: how far ahead of its due time the player held it (negative:
    // late), and the hand-over: from the frame being due and held to its composing begun.
    const auto median = [](std::vector<double> values, double fraction) {
        if (values.empty())
            return -1.0;
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
    };
    std::vector<double> ahead;
    for (const auto& [frame, at] : heldAt)
        if (frame > firstFrame && frame < firstFrame + expected)
            ahead.push_back(static_cast<double>(due(frame) - at) / 1e6);
    const auto heldLate = std::count_if(ahead.begin(), ahead.end(), [](double ms) { return ms < 0; });
    std::vector<double> handOver;
    std::set<int> handed;
    for (const Composed& composed : played)
        if (composed.frame > firstFrame && composed.frame < firstFrame + expected && handed.insert(composed.frame).second)
            if (const auto held = heldAt.find(composed.frame); held != heldAt.end())
                handOver.push_back(static_cast<double>(composed.began - std::max(held->second, due(composed.frame))) / 1e6);
    std::printf("held ahead of due: median %.1f ms, least %.1f ms; held only after due: %td of %zu frames seen\n",
                median(ahead, 0.5), ahead.empty() ? -1.0 : *std::min_element(ahead.begin(), ahead.end()), heldLate,
                ahead.size());
    std::printf("hand-over (due and held -> composing begun): median %.1f ms, 95th percentile %.1f ms, worst %.1f ms\n",
                median(handOver, 0.5), median(handOver, 0.95),
                handOver.empty() ? -1.0 : *std::max_element(handOver.begin(), handOver.end()));
    return 0;
}
