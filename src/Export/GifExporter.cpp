#include "Export/GifExporter.h"

#include "Compositor/Compositor.h"
#include "Platform/Media/GifWriter.h"
#include "Platform/Media/MediaReader.h"

#include <algorithm>
#include <cmath>

namespace {

void removeQuietly(const std::filesystem::path& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

} // namespace

Result<void, ExporterError> exportGif(const GifExportRequest& request, const std::function<bool()>& isCancelled,
                                      const std::function<void(double)>& progress)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(request.recording, error))
        return fail(ExporterError::noSource());
    Result<std::unique_ptr<MediaReader>, MediaError> opened = MediaReader::open(request.recording);
    if (!opened)
        return fail(ExporterError::readerFailed(opened.error().description()));
    MediaReader& reader = **opened;
    if (!reader.videoTrack())
        return fail(ExporterError::noSource());

    const double fileSeconds = reader.duration() ? reader.duration()->seconds() : 0;
    const double length = std::isfinite(fileSeconds) && fileSeconds > 0 ? fileSeconds : 0.001;
    const int rate = std::max(1, request.framesPerSecond);
    const double frameCount = std::max(1.0, std::floor(length * rate));

    const double rangeLength = std::max(0.0, request.clip.sourceOut.seconds - request.clip.sourceIn.seconds);
    const bool ranged = rangeLength > 0.001;
    const double rangeStart = ranged ? std::max(0.0, request.clip.sourceIn.seconds) : 0.0;
    const double rangeEnd = ranged ? rangeStart + rangeLength : std::numeric_limits<double>::infinity();

    Compositor compositor(QSizeF(request.canvas));
    const QRect canvasRect(QPoint(0, 0), request.canvas);
    if (auto output = reader.setVideoOutput({std::nullopt, FrameOrientation::upright}); !output)
        return fail(ExporterError::readerFailed(output.error().description()));
    Result<std::unique_ptr<GifWriter>, MediaError> created = GifWriter::create(request.output, request.canvas, rate);
    if (!created)
        return fail(ExporterError::writerFailed("could not create GIF destination"));
    GifWriter& gif = **created;

    std::int64_t taken = 0;
    std::int64_t written = 0;
    std::optional<VideoFrame> pending;
    if (ranged && rangeStart > 0) {
        // Positions the reader at the in point; that frame is sampled like any other.
        Result<std::optional<VideoFrame>, MediaError> first = reader.videoFrameAt(MediaTimestamp::fromSeconds(rangeStart));
        if (!first) {
            created->reset();
            removeQuietly(request.output);
            return fail(ExporterError::readerFailed(first.error().description()));
        }
        if (*first)
            pending = std::move(**first);
    }
    bool cancelled = isCancelled();
    while (!cancelled) {
        std::optional<VideoFrame> frame;
        if (pending) {
            frame = std::move(pending);
            pending.reset();
        } else {
            Result<std::optional<VideoFrame>, MediaError> next = reader.readVideoFrame();
            if (!next || !*next)
                break;   // a reader that stops early ends the GIF like the end of the file
            frame = std::move(**next);
        }
        const double t = frame->time.seconds();
        if (t >= rangeEnd)
            break;
        const double clock = rangeStart + static_cast<double>(taken) / rate;
        if (t >= clock) {
            ++taken;
            if (request.cameraFrame)
                compositor.overlays().currentCameraFrame = request.cameraFrame(frame->time);
            Image composed = compositor.composeFrame(Image(std::move(frame->image)), request.clip, ProjectTime{t},
                                                     request.cursor, request.events);
            if (composed.size() != canvasRect.size())
                composed = composed.cropped(canvasRect);
            if (!composed.qimage().isNull()) {
                if (auto added = gif.addFrame(composed.qimage()); !added) {
                    removeQuietly(request.output);
                    return fail(ExporterError::writerFailed(added.error().description()));
                }
                ++written;
            }
            progress(std::min(1.0, static_cast<double>(written) / frameCount));
        }
        cancelled = isCancelled();
    }
    if (cancelled || isCancelled()) {
        created->reset();
        removeQuietly(request.output);
        return fail(ExporterError::cancelled());
    }
    if (auto finished = gif.finish(); !finished) {
        created->reset();
        removeQuietly(request.output);
        return fail(ExporterError::writerFailed("could not finish the GIF: " + finished.error().description()));
    }
    progress(1.0);
    return {};
}
