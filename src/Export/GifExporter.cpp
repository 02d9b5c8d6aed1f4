#include "Export/GifExporter.h"

#include "Platform/Media/GifWriter.h"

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
    if (request.pieces.empty())
        return fail(ExporterError::noClips());
    const int rate = std::max(1, request.framesPerSecond);
    const QSize canvas = request.pieces.front().canvas;
    // Each piece's source opens when its turn comes, so only one decodes at a time.
    const auto open = [&](std::size_t index) {
        return ClipFrameSource::open(request.pieces[index], FrameTiming{rate, true});
    };
    Result<std::unique_ptr<ClipFrameSource>, ExporterError> opened = open(0);
    if (!opened)
        return fail(opened.error());
    // One piece: its plan's length, also for a clip whose range is the whole recording.
    double planned = (*opened)->plan().outputDuration;
    if (request.pieces.size() > 1) {
        planned = 0;
        for (const ClipFrameRequest& piece : request.pieces)
            planned += std::max(piece.clip.timelineDuration().seconds, 0.0);
    }
    const double length = std::isfinite(planned) && planned > 0 ? planned : 0.001;
    const double frameCount = std::max(1.0, std::floor(length * rate));

    Result<std::unique_ptr<GifWriter>, MediaError> created = GifWriter::create(request.output, canvas, rate);
    if (!created)
        return fail(ExporterError::writerFailed("could not create GIF destination"));
    GifWriter& gif = **created;
    auto abandon = [&](ExporterError why) {
        created->reset();
        removeQuietly(request.output);
        return fail(std::move(why));
    };

    std::int64_t written = 0;
    std::size_t piece = 0;
    while (!isCancelled()) {
        Result<std::optional<ClipFrame>, ExporterError> frame = (*opened)->next();
        if (!frame)
            return abandon(frame.error());
        if (!*frame) {
            if (++piece == request.pieces.size())
                break;
            opened = open(piece);
            if (!opened)
                return abandon(opened.error());
            continue;
        }
        if (!(*frame)->image.qimage().isNull()) {
            if (auto added = gif.addFrame((*frame)->image.qimage()); !added)
                return abandon(ExporterError::writerFailed(added.error().description()));
            ++written;
        }
        progress(std::min(1.0, static_cast<double>(written) / frameCount));
    }
    if (isCancelled())
        return abandon(ExporterError::cancelled());
    if (auto finished = gif.finish(); !finished)
        return abandon(ExporterError::writerFailed("could not finish the GIF: " + finished.error().description()));
    progress(1.0);
    return {};
}
