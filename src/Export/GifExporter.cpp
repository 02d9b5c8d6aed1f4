#include "Export/GifExporter.h"

#include "Platform/Media/GifWriter.h"

#include <algorithm>
#include <cmath>

namespace {

// A first frame of a desktop takes about this much a pixel; each later one, which holds what
// changed (a pointer, some typing), about this much a pixel of the canvas on average.
constexpr double kFirstFrameBytesPerPixel = 0.25;
constexpr double kChangedBytesPerPixelPerFrame = 0.002;

void removeQuietly(const std::filesystem::path& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

} // namespace

QSize gifCanvasSize(QSizeF box, QSizeF projectCanvas)
{
    const QSize whole(std::max(1, static_cast<int>(std::lround(box.width()))),
                      std::max(1, static_cast<int>(std::lround(box.height()))));
    if (!(projectCanvas.width() > 0 && projectCanvas.height() > 0 && std::isfinite(projectCanvas.width())
          && std::isfinite(projectCanvas.height())))
        return whole;
    const double scale = std::min(whole.width() / projectCanvas.width(), whole.height() / projectCanvas.height());
    return {std::clamp(static_cast<int>(std::lround(projectCanvas.width() * scale)), 1, whole.width()),
            std::clamp(static_cast<int>(std::lround(projectCanvas.height() * scale)), 1, whole.height())};
}

ExportConfiguration::Preset writtenGifPreset(const ExportConfiguration::Preset& preset, QSizeF projectCanvas)
{
    const QSize size = gifCanvasSize(preset.size(), projectCanvas);
    const int rate = gifFrameRate(static_cast<int>(std::clamp<std::int64_t>(preset.frameRate(), 0, 1000)));
    return ExportConfiguration::Preset::custom(size.width(), size.height(), rate, 0);
}

double estimatedGifBytes(QSize canvas, int framesPerSecond, double seconds)
{
    const double pixels = static_cast<double>(std::max(canvas.width(), 0)) * std::max(canvas.height(), 0);
    const double frames = std::max(0.0, seconds) * gifFrameRate(framesPerSecond);
    return pixels * (kFirstFrameBytesPerPixel + kChangedBytesPerPixelPerFrame * frames);
}

Result<void, ExporterError> exportGif(const GifExportRequest& request, const std::function<bool()>& isCancelled,
                                      const std::function<void(double)>& progress)
{
    if (request.pieces.empty())
        return fail(ExporterError::noClips());
    const int rate = gifFrameRate(request.framesPerSecond);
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
