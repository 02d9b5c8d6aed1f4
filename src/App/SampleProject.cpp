/*
 * Draws a colour gradient that turns once round, encodes it through MovieWriter and builds a
 * project whose single clip names such a movie. writeMovie fixes size, length and rate for
 * writeGradientMovie, which prepares the path, opens the writer and has renderFrames append one
 * gradientFrame after another. makeProject writes no movie: it stores the path it is given and
 * repeats 1280 by 720 and 10 seconds as literals, so these must change together with writeMovie's.
 */
#include "App/SampleProject.h"

#include "App/NewProject.h"
#include "Platform/Media/MovieWriter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <system_error>

namespace {

// Clamped before the cast, since converting an out-of-range double to an 8-bit integer is
// undefined. The fraction is dropped: 0.85 gives 216.75 and so 216.
std::uint8_t channel(double value) { return static_cast<std::uint8_t>(std::clamp(value * 255, 0.0, 255.0)); }

// Frame times are counted in ticks of 1/600 s. With 20 ticks per frame, frame 3 falls on tick 60,
// which is 0.1 s.
Result<void, std::string> renderFrames(MovieWriter& writer, QSize size, int frameCount, int ticksPerFrame)
{
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 600>>;
    for (int i = 0; i < frameCount; ++i) {
        // Progress ends at exactly 1: of 300 frames, the last gets 299 / 299. The max keeps a
        // movie of one frame from dividing by zero.
        QImage frame = SampleProject::gradientFrame(size, static_cast<double>(i) / (std::max(frameCount, 2) - 1));
        if (frame.isNull())
            return fail(std::string("Couldn't create pixel buffer for sample frame."));
        (void)writer.appendVideo(std::move(frame),
                                 std::chrono::duration_cast<std::chrono::nanoseconds>(Ticks{i * ticksPerFrame}));
    }
    return {};
}

} // namespace

namespace SampleProject {

QImage gradientFrame(QSize size, double progress)
{
    QImage image(size, QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    const double angle = 2 * std::numbers::pi * progress;
    const double s = std::sin(angle);
    const double c = std::cos(angle);
    const int height = size.height();
    for (int y = 0; y < height; ++y) {
        const double t = static_cast<double>(y) / (std::max(height, 2) - 1);
        // Each channel blends linearly from its top-row value at t = 0 to its bottom-row value at
        // t = 1. At progress 0, s is 0 and c is 1, so green runs from 0.28 to 0.32 and red from
        // 0.45 to 0.95.
        const double blue = 0.85 + (0.68 - 0.85) * t;
        const double green = (0.18 + 0.1 * c) + ((0.32 + 0.1 * s) - (0.18 + 0.1 * c)) * t;
        const double red = (0.45 + 0.2 * s) + (0.95 - (0.45 + 0.2 * s)) * t;
        // One colour per row: computed once, repeated across it.
        const QRgb color = qRgba(channel(red), channel(green), channel(blue), 255);
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(row, row + size.width(), color);
    }
    return image;
}

Result<void, std::string> writeGradientMovie(const std::filesystem::path& to, QSize size, double seconds, int fps)
{
    std::error_code error;
    std::filesystem::create_directories(to.parent_path(), error);
    // Removing a file that does not exist sets no error, so the check below stops only for a
    // folder that could not be made or an old file that could not be removed.
    if (!error)
        std::filesystem::remove(to, error);
    if (error)
        return fail(error.message());

    MovieWriterSettings settings;
    settings.width = size.width();
    settings.height = size.height();
    settings.framesPerSecond = fps;
    settings.realTime = false;
    auto writer = MovieWriter::create(to, settings);
    // A rate of zero or less ends here, before 600 / fps is computed further down.
    if (fps <= 0 || !writer)
        return fail(std::string("Couldn't initialize sample writer."));
    if (auto started = (*writer)->startWriting(); !started)
        return fail(started.error().message);
    (*writer)->startSession(std::chrono::nanoseconds{0});

    // The cast drops a partial frame: 30 frames per second give 300 frames for 10 s, but 29 for
    // 0.99 s.
    const int frameCount = static_cast<int>(fps * seconds);
    Result<void, std::string> rendered = renderFrames(**writer, size, frameCount, 600 / fps);
    if (rendered) {
        if (auto finished = (*writer)->finishWriting(); !finished)
            rendered = fail(finished.error().message.empty() ? std::string("Sample writer didn't complete.")
                                                             : finished.error().message);
    }
    // Reached after a failed frame or a failed finish. The result of the removal is ignored, so
    // the caller gets the failure that came first.
    if (!rendered) {
        (*writer)->cancelWriting();
        std::filesystem::remove(to, error);
    }
    return rendered;
}

Result<void, std::string> writeMovie(const std::filesystem::path& to) { return writeGradientMovie(to, {1280, 720}, 10, 30); }

Project makeProject(Date now, Uuid clipId, const std::string& moviePath)
{
    Project project = makeNewProject("Welcome to Velnor Screen", now);
    Clip clip = makeNewClip(project, clipId, "Welcome");
    clip.trackIndex = project.timeline.ensureTrackIndex(Timeline::TrackKind::video);
    clip.sourceVideoPath = moviePath;
    clip.sourceIn = ProjectTime{0};
    clip.sourceOut = ProjectTime{10};
    clip.timelineStart = ProjectTime{0};
    clip.sourceSize = Size{1280, 720};
    clip.textOverlays = {
        TextOverlay{Uuid::random(), "Welcome to Velnor Screen", TimeRange{ProjectTime{0.5}, ProjectTime{3.5}},
                    TextStyle::titleCard(), TextOverlay::Position::middleCenter, TextOverlay::Animation::fadeIn},
        TextOverlay{Uuid::random(), "Record your screen, then polish it into a finished video.",
                    TimeRange{ProjectTime{4.5}, ProjectTime{4.5}}, TextStyle::lowerThird(),
                    TextOverlay::Position::lowerThird, TextOverlay::Animation::slideUp},
    };
    clip.captions = CaptionsTrack{{Caption{Uuid::random(), ProjectTime{0.5}, ProjectTime{3.0}, "Record. Zoom. Share.", {}},
                                   Caption{Uuid::random(), ProjectTime{4.0}, ProjectTime{3.0}, "Auto-zoom on every click.", {}},
                                   Caption{Uuid::random(), ProjectTime{7.5}, ProjectTime{2.5},
                                           "Export to MP4, HEVC, or ProRes.", {}}},
                                  CaptionsStyle::standard()};
    project.timeline.add(std::move(clip));
    return project;
}

} // namespace SampleProject
