#include "Export/GifExporter.h"

#include "Platform/Media/GifWriter.h"

#include <algorithm>
#include <cmath>

namespace {

// A measurement writes this many stretches of the GIF, spread over its length, of this many
// frames each: enough to see how much a frame changes, a second or two of work.
constexpr int kMeasuredStretches = 4;
constexpr int kFramesPerStretch = 8;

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

namespace {

// Where a piece starts in the GIF: at its time on the timeline, black before it.
double startOf(const ClipFrameRequest& piece)
{
    const double start = piece.clip.timelineStart.seconds;
    return std::isfinite(start) && start > 0 ? start : 0.0;
}

// The seconds the GIF of `request` plays; `first` is the first piece's source. One piece
// from the timeline's start: its plan's length, also for a clip whose range is the whole
// recording. Several pieces, or one after black: the timeline up to the last picture's end.
double gifSeconds(const GifExportRequest& request, const ClipFrameSource& first)
{
    double planned = first.plan().outputDuration;
    if (request.pieces.size() > 1 || startOf(request.pieces.front()) > 0) {
        planned = 0;
        for (const ClipFrameRequest& piece : request.pieces)
            planned = std::max(planned, startOf(piece) + std::max(piece.clip.timelineDuration().seconds, 0.0));
    }
    return std::isfinite(planned) && planned > 0 ? planned : 0.001;
}

// The piece playing `seconds` into the GIF (in black, the piece after it), from the moment
// of it on, for at most `frames` frames at `rate`: its recording's range narrowed in
// proportion, without the transition it comes in with.
ClipFrameRequest stretchOf(const GifExportRequest& request, double seconds, double length, int frames, int rate)
{
    std::size_t index = 0;
    double start = 0;
    double pieceLength = length;
    if (request.pieces.size() > 1 || startOf(request.pieces.front()) > 0) {
        for (; index + 1 < request.pieces.size(); ++index)
            if (seconds < startOf(request.pieces[index]) + std::max(request.pieces[index].clip.timelineDuration().seconds, 0.0))
                break;
        start = startOf(request.pieces[index]);
        pieceLength = std::max(request.pieces[index].clip.timelineDuration().seconds, 0.001);
    }
    ClipFrameRequest stretch = request.pieces[index];
    stretch.entry.reset();
    Clip& clip = stretch.clip;
    const double in = clip.sourceIn.seconds;
    const double out = clip.sourceOut.seconds > in ? clip.sourceOut.seconds : in + pieceLength;
    const double recordedPerPlayed = (out - in) / pieceLength;
    const double from = in + std::clamp((seconds - start) / pieceLength, 0.0, 1.0) * (out - in);
    clip.sourceIn = ProjectTime{std::min(from, out)};
    clip.sourceOut = ProjectTime{std::min(out, from + recordedPerPlayed * frames / rate)};
    return stretch;
}

struct StretchBytes {
    double first = 0;       // the header and the first frame, written whole
    double perFrame = 0;    // each frame after it, on average
};

// Writes one stretch as the export would and counts its bytes.
Result<std::optional<StretchBytes>, ExporterError> measureStretch(const ClipFrameRequest& stretch, int rate, int frames,
                                                                 const std::filesystem::path& scratch)
{
    Result<std::unique_ptr<ClipFrameSource>, ExporterError> source = ClipFrameSource::open(stretch, FrameTiming{rate, true});
    if (!source)
        return fail(source.error());
    Result<std::unique_ptr<GifWriter>, MediaError> created = GifWriter::create(scratch, stretch.canvas, rate);
    if (!created)
        return fail(ExporterError::writerFailed("could not create GIF destination"));
    GifWriter& gif = **created;
    int added = 0;
    std::int64_t first = 0;
    while (added < frames) {
        Result<std::optional<ClipFrame>, ExporterError> frame = (*source)->next();
        if (!frame)
            return fail(frame.error());
        if (!*frame)
            break;
        if ((*frame)->image.qimage().isNull())
            continue;
        if (auto written = gif.addFrame((*frame)->image.qimage()); !written)
            return fail(ExporterError::writerFailed(written.error().description()));
        // The first frame reaches the file when the second comes.
        if (++added == 2)
            first = gif.bytesWritten();
    }
    if (auto finished = gif.finish(); !finished)
        return fail(ExporterError::writerFailed(finished.error().description()));
    if (added == 0)
        return std::optional<StretchBytes>{};
    if (added == 1)
        return std::optional<StretchBytes>{StretchBytes{static_cast<double>(gif.bytesWritten()), 0}};
    return std::optional<StretchBytes>{
        StretchBytes{static_cast<double>(first), static_cast<double>(gif.bytesWritten() - first) / (added - 1)}};
}

} // namespace

Result<double, ExporterError> measuredGifBytes(const GifExportRequest& request, const std::function<bool()>& isCancelled)
{
    if (request.pieces.empty())
        return fail(ExporterError::noClips());
    const int rate = gifFrameRate(request.framesPerSecond);
    Result<std::unique_ptr<ClipFrameSource>, ExporterError> opened = ClipFrameSource::open(request.pieces.front(), FrameTiming{rate, true});
    if (!opened)
        return fail(opened.error());
    const double length = gifSeconds(request, **opened);
    opened->reset();
    const double frameCount = std::max(1.0, std::floor(length * rate));
    const std::filesystem::path scratch = request.output;

    double first = 0;
    double perFrame = 0;
    int measured = 0;
    for (int i = 0; i < kMeasuredStretches; ++i) {
        if (isCancelled())
            return fail(ExporterError::cancelled());
        const double at = length * (i + 0.5) / kMeasuredStretches;
        Result<std::optional<StretchBytes>, ExporterError> bytes =
            measureStretch(stretchOf(request, at, length, kFramesPerStretch, rate), rate, kFramesPerStretch, scratch);
        removeQuietly(scratch);
        if (!bytes)
            return fail(bytes.error());
        if (!*bytes)
            continue;
        first += (*bytes)->first;
        perFrame += (*bytes)->perFrame;
        ++measured;
    }
    if (measured == 0)
        return fail(ExporterError::noSource());
    return first / measured + perFrame / measured * (frameCount - 1);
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
    const double length = gifSeconds(request, **opened);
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
    // Black for the timeline's time before a piece, as the timeline shows it.
    const auto blackBefore = [&](const ClipFrameRequest& next) -> Result<void, MediaError> {
        const std::int64_t frames = std::llround(startOf(next) * rate) - written;
        if (frames <= 0)
            return {};
        QImage black(canvas, QImage::Format_ARGB32_Premultiplied);
        black.fill(Qt::black);
        for (std::int64_t i = 0; i < frames; ++i)
            if (auto added = gif.addFrame(black); !added)
                return fail(added.error());
        written += frames;
        return {};
    };
    if (auto black = blackBefore(request.pieces.front()); !black)
        return abandon(ExporterError::writerFailed(black.error().description()));
    std::size_t piece = 0;
    while (!isCancelled()) {
        Result<std::optional<ClipFrame>, ExporterError> frame = (*opened)->next();
        if (!frame)
            return abandon(frame.error());
        if (!*frame) {
            if (++piece == request.pieces.size())
                break;
            if (auto black = blackBefore(request.pieces[piece]); !black)
                return abandon(ExporterError::writerFailed(black.error().description()));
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
