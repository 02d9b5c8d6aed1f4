// The editor's preview playing a 1080p60 recording with the typical look (the standard
// background and frame) at rate 1 for 10 s, offscreen: milliseconds per preview frame to
// decode (one reader, decode and conversion to BGRA at the size the preview asked its
// player for) and to compose, and the recorded frames the preview never showed. The cinematic effects are left out (see bench_compositor).
//   bench_preview <recording of at least 10 s at 1920x1080, 60 fps>
#include "Document/ProjectBundle.h"
#include "Document/ProjectSamples.h"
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
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>

namespace {

constexpr double kSeconds = 10;
constexpr int kFramesPerSecond = 60;

// Decoding and conversion (to `size`, the movie's own when absent) of the first two
// seconds, one reader on this thread.
double decodeMilliseconds(const std::filesystem::path& recording, std::optional<QSize> size)
{
    auto reader = MediaReader::open(recording);
    if (!reader || !(*reader)->setVideoOutput({size, FrameOrientation::upright}))
        return -1;
    QElapsedTimer timer;
    timer.start();
    int frames = 0;
    for (; frames < 2 * kFramesPerSecond; ++frames) {
        auto frame = (*reader)->readVideoFrame();
        if (!frame || !*frame)
            break;
    }
    return frames > 0 ? static_cast<double>(timer.nsecsElapsed()) / 1e6 / frames : -1;
}

struct TimedComposer : PreviewComposer {
    TimedComposer(std::unique_ptr<PreviewComposer> inner, std::function<void(double, double)> report)
        : inner_(std::move(inner)), report_(std::move(report))
    {
    }
    Image composeFrame(const Image& source, const Clip& clip, ProjectTime time, const CursorTrack& cursor,
                       const EventTrack& events, const std::optional<Image>& camera) override
    {
        QElapsedTimer timer;
        timer.start();
        Image composed = inner_->composeFrame(source, clip, time, cursor, events, camera);
        report_(time.seconds, static_cast<double>(timer.nsecsElapsed()) / 1e6);
        return composed;
    }
    std::optional<QSize> recordingSize(const Clip& clip) const override { return inner_->recordingSize(clip); }
    std::unique_ptr<PreviewComposer> inner_;
    std::function<void(double, double)> report_;
};

}   // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <recording>\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::filesystem::path recording = std::filesystem::absolute(argv[1]);
    const std::filesystem::path bundleFolder = std::filesystem::temp_directory_path() / "velnor-bench-preview";
    std::filesystem::create_directories(bundleFolder / "media");
    std::filesystem::remove(bundleFolder / "media" / "rec.mov");
    std::filesystem::create_symlink(recording, bundleFolder / "media" / "rec.mov");

    Clip clip = sampleClip("bench", 0, 0, kSeconds + 0.5);
    clip.sourceVideoPath = "media/rec.mov";
    clip.sourceSize = Size{1920, 1080};
    Project project = sampleProject("Preview bench");
    project.timeline.clips = {clip};
    auto bundle = std::make_shared<ProjectBundle>(bundleFolder, project);

    EditorState editor;
    // Frames are composed on the preview's worker: what it records is guarded, and the
    // player playing is handed to it from the main thread.
    std::mutex lock;
    double composeTotal = 0;
    int composed = 0;
    std::set<double> shown;   // recorded frames composed while playing
    std::atomic<const MediaPlayer*> playing = nullptr;
    PreviewWidget::Options options;
    QSize composedCanvas;
    options.composers = [&](QSize canvas) {
        composedCanvas = canvas;   // made on the main thread
        return std::make_unique<TimedComposer>(compositorComposers()(canvas), [&](double seconds, double ms) {
            const MediaPlayer* player = playing;
            if (!player)
                return;
            std::lock_guard guard(lock);
            composeTotal += ms;
            ++composed;
            if (auto frame = player->frameAt(seconds))
                shown.insert(frame->time.seconds());
        });
    };
    PreviewWidget widget(editor, options);
    widget.setBundle(bundle);
    widget.resize(1280, 720);
    widget.show();
    editor.setSelectedClipID(clip.id);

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
    QTimer::singleShot(1000, [&] {   // once the first frames are in
        playing = widget.player();
        editor.setIsPlaying(true);
        ticks.start(5);
    });
    std::optional<QSize> frameSize;   // what the preview asked its player for
    QTimer::singleShot(1000 + static_cast<int>(kSeconds * 1000), [&] {
        frameSize = widget.player()->frameSize();
        playing = nullptr;
        ticks.stop();
        editor.setIsPlaying(false);
        app.quit();
    });
    app.exec();
    std::lock_guard guard(lock);

    const int expected = static_cast<int>(kSeconds * kFramesPerSecond);
    const double compose = composed > 0 ? composeTotal / composed : -1;
    const double decode = decodeMilliseconds(recording, frameSize);
    std::printf("decode %.2f ms + compose %.2f ms = %.2f ms per preview frame (%d composed on %dx%d)\n", decode,
                compose, decode + compose, composed, composedCanvas.width(), composedCanvas.height());
    std::printf("pictures decoded at %s\n",
                frameSize ? QStringLiteral("%1x%2").arg(frameSize->width()).arg(frameSize->height()).toUtf8().constData()
                          : "the movie's size");
    std::printf("frames dropped over %.0f s at rate 1: %d of %d\n", kSeconds,
                std::max(0, expected - static_cast<int>(shown.size())), expected);
    std::printf("longest main-thread stall while playing: %lld ms\n", static_cast<long long>(longestStall));
    return 0;
}
