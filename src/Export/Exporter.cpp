#include "Export/Exporter.h"

#include "Document/Recording/CursorTrack.h"
#include "Document/Recording/EventTrack.h"
#include "Compositor/Compositor.h"
#include "Document/Clip.h"
#include "Effects/CursorSmoothing.h"
#include "Export/AudioMixer.h"
#include "Export/CameraFrameSource.h"
#include "Export/ExportPath.h"
#include "Export/GifExporter.h"
#include "Export/MultiClipExport.h"
#include "Export/SpeedRampRetimer.h"
#include "Export/ExportTempFile.h"
#include "Platform/Media/MediaReader.h"
#include "Platform/Media/MovieWriter.h"
#include "Support/Log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <type_traits>

namespace {

const Log logger{"Exporter"};

constexpr int kAudioSampleRate = 48000;
constexpr int kAudioChannels = 2;
constexpr std::int64_t kAudioBitRate = 192000;
// Decoding starts this far before the in point to find the frame on screen there.
constexpr double kInPointLookBackSeconds = 1.0;
// Audio is queued this far ahead of the video so the two stay interleaved in the file.
constexpr double kAudioLeadSeconds = 0.5;

std::chrono::nanoseconds nanoseconds(double seconds)
{
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
}

// The part of the recording the timeline shows: the clip's in and out points, limited to
// the recording. A range that is empty or not a number falls back to the whole recording.
struct SourceRange {
    double start = 0;
    double end = 0;
};

SourceRange sourceRange(const Clip& clip, std::optional<MediaTimestamp> duration)
{
    const double length = duration ? duration->seconds() : std::numeric_limits<double>::infinity();
    const double whole = std::isfinite(length) && length > 0 ? length : std::numeric_limits<double>::infinity();
    double start = std::isfinite(clip.sourceIn.seconds) ? std::max(clip.sourceIn.seconds, 0.0) : 0.0;
    double end = std::isnan(clip.sourceOut.seconds) ? whole : std::min(clip.sourceOut.seconds, whole);
    if (!(end > start)) {
        start = 0;
        end = whole;
    }
    return {start, end};
}

// The recording's first audio track, streamed from the in point and handed to the
// writer a little ahead of the video.
class AudioPassThrough {
public:
    AudioPassThrough(std::unique_ptr<MediaReader> reader, SourceRange range) : reader_(std::move(reader)), range_(range)
    {
    }

    // Queues audio up to `seconds` of output time. False once the writer refused it.
    bool feed(MovieWriter& writer, double seconds)
    {
        while (!ended_ && queuedUpTo_ < seconds) {
            Result<std::optional<AudioChunk>, MediaError> chunk = reader_->readAudio();
            if (!chunk)
                logger.error("audio stopped early: {}", chunk.error().description());
            if (!chunk || !*chunk) {
                ended_ = true;
                break;
            }
            const double at = (*chunk)->time.seconds() - range_.start;
            if (at >= range_.end - range_.start) {
                ended_ = true;
                break;
            }
            queuedUpTo_ = at + static_cast<double>((*chunk)->frames()) / kAudioSampleRate;
            if (!writer.appendAudio(0, std::move((*chunk)->samples), nanoseconds(at)))
                return false;
        }
        return true;
    }

private:
    std::unique_ptr<MediaReader> reader_;
    SourceRange range_;
    double queuedUpTo_ = -1;
    bool ended_ = false;
};

Result<std::unique_ptr<AudioPassThrough>, ExporterError> openAudio(const std::filesystem::path& recording,
                                                                   SourceRange range)
{
    // A second reader: one reader decodes one kind of media in sequence.
    Result<std::unique_ptr<MediaReader>, MediaError> reader = MediaReader::open(recording);
    if (!reader)
        return fail(ExporterError::readerFailed(reader.error().description()));
    if (!(*reader)->audioTrack())
        return nullptr;
    Result<void, MediaError> prepared = (*reader)->setAudioOutput(AudioOutput{kAudioSampleRate, kAudioChannels});
    if (prepared)
        prepared = (*reader)->seekAudio(MediaTimestamp::fromSeconds(range.start));
    if (!prepared)
        return fail(ExporterError::readerFailed(prepared.error().description()));
    return std::make_unique<AudioPassThrough>(std::move(*reader), range);
}

}   // namespace

bool audioMixNeeded(const ExportConfiguration& config, const Clip& clip)
{
    const AudioConfig& audio = clip.audio;
    return config.includeAudio
           && (audio.systemAudioVolume != 1.0 || audio.micVolume != 1.0 || audio.ducking || audio.noiseSuppression);
}

void Exporter::cancel()
{
    std::lock_guard guard(lock_);
    isCancelled_ = true;
}

bool Exporter::isCancelled() const
{
    std::lock_guard guard(lock_);
    return isCancelled_;
}

Result<void, ExporterError> Exporter::exportProject(const ExportSource& source, const ExportConfiguration& config,
                                                    const ExportProgress& progress)
{
    Result<ExportPath, ExporterError> path = chooseExportPath(source.project, config);
    if (!path)
        return fail(path.error());
    if (const auto* single = std::get_if<ExportPath::SingleClip>(&path->value))
        return exportSingleClip(single->clip, source, config, progress);
    if (const auto* multi = std::get_if<ExportPath::MultiClip>(&path->value))
        return exportMultiClip(
            multi->clips, multi->audioOnlyClips,
            [&source](const std::optional<std::string>& relative) { return source.mediaURL(relative); }, config,
            [&](const Clip& clip, const ExportConfiguration& segment, const std::function<void(double)>& reported) {
                return exportSingleClip(clip, source, segment, reported);
            },
            [this] { return isCancelled(); }, progress);
    return exportGif(source, config, progress);
}

// The first clip as stored, sampled into a GIF written beside the destination and renamed over it.
Result<void, ExporterError> Exporter::exportGif(const ExportSource& source, const ExportConfiguration& config,
                                                const ExportProgress& progress)
{
    if (source.project.timeline.clips.empty())
        return fail(ExporterError::noClips());
    const Clip& clip = source.project.timeline.clips.front();
    const std::optional<std::filesystem::path> recording = source.mediaURL(std::string_view(clip.sourceVideoPath));
    if (clip.sourceVideoPath.empty() || !recording)
        return fail(ExporterError::noSource());
    const std::optional<std::filesystem::path> cursorURL = source.mediaURL(clip.sourceCursorPath);
    const std::optional<std::filesystem::path> eventsURL = source.mediaURL(clip.sourceEventsPath);
    Result<std::unique_ptr<CameraFrameSource>, ExporterError> camera = CameraFrameSource::load(clip, source);
    if (!camera)
        return fail(camera.error());
    const std::filesystem::path destination = config.outputURL;
    const std::filesystem::path folder = destination.parent_path().empty() ? "." : destination.parent_path();
    Result<ExportTempFile, ExporterError> temporary = ExportTempFile::inFolder(folder, "velnor-export-", ".gif");
    if (!temporary)
        return fail(temporary.error());
    GifExportRequest request{
        *recording,
        clip,
        CursorSmoothing::smooth(cursorURL ? CursorTrack::load(*cursorURL) : CursorTrack{}, clip.cursor.smoothing),
        eventsURL ? EventTrack::load(*eventsURL) : EventTrack{},
        {},
        config.preset.size().toSize(),
        static_cast<int>(std::clamp<std::int64_t>(config.preset.frameRate(), 1, 1000)),
        temporary->path()};
    if (CameraFrameSource* frames = camera->get())
        request.cameraFrame = [frames](MediaTimestamp time) { return frames->frame(time); };
    if (Result<void, ExporterError> written = ::exportGif(request, [this] { return isCancelled(); }, progress); !written)
        return fail(written.error());
    return temporary->moveOver(destination);
}

Result<void, ExporterError> Exporter::exportSingleClip(const Clip& clip, const ExportSource& source,
                                                       const ExportConfiguration& config, const ExportProgress& progress)
{
    const std::optional<std::filesystem::path> recording = source.mediaURL(std::string_view(clip.sourceVideoPath));
    std::error_code error;
    if (!recording || !std::filesystem::is_regular_file(*recording, error))
        return fail(ExporterError::noSource());

    // Missing or damaged track files are empty tracks; the cursor is smoothed once per render.
    const std::optional<std::filesystem::path> cursorURL = source.mediaURL(clip.sourceCursorPath);
    const std::optional<std::filesystem::path> eventsURL = source.mediaURL(clip.sourceEventsPath);
    const CursorTrack cursor =
        CursorSmoothing::smooth(cursorURL ? CursorTrack::load(*cursorURL) : CursorTrack{}, clip.cursor.smoothing);
    const EventTrack events = eventsURL ? EventTrack::load(*eventsURL) : EventTrack{};

    Result<std::unique_ptr<MediaReader>, MediaError> opened = MediaReader::open(*recording);
    if (!opened)
        return fail(ExporterError::readerFailed(opened.error().description()));
    MediaReader& reader = **opened;
    if (!reader.videoTrack())
        return fail(ExporterError::noSource());
    const SourceRange range = sourceRange(clip, reader.duration());
    const double span = range.end - range.start;
    const double totalSeconds = std::isfinite(span) && span > 0 ? span : 0.001;

    const QSizeF canvas = config.preset.size();
    Compositor compositor(canvas);

    Result<std::unique_ptr<CameraFrameSource>, ExporterError> camera = CameraFrameSource::load(clip, source);
    if (!camera)
        return fail(camera.error());

    // With a mix the picture is written alone and the mix joins it afterwards.
    const bool mixAudio = audioMixNeeded(config, clip);
    std::unique_ptr<AudioPassThrough> audio;
    if (config.includeAudio && !mixAudio) {
        Result<std::unique_ptr<AudioPassThrough>, ExporterError> audioOpened = openAudio(*recording, range);
        if (!audioOpened)
            return fail(audioOpened.error());
        audio = std::move(*audioOpened);
    }

    MovieWriterSettings settings = makeVideoSettings(config);
    if (audio) {
        settings.audioTrackCount = 1;
        settings.audioSampleRate = kAudioSampleRate;
        settings.audioChannelCount = kAudioChannels;
        settings.audioCodec = MovieAudioCodec::aac;
        settings.audioBitRate = kAudioBitRate;
    }
    const std::filesystem::path destination = config.outputURL;
    const std::filesystem::path folder = destination.parent_path().empty() ? "." : destination.parent_path();
    Result<ExportTempFile, ExporterError> temporary =
        ExportTempFile::inFolder(folder, "velnor-export-", destination.extension().string());
    if (!temporary)
        return fail(temporary.error());
    Result<std::unique_ptr<MovieWriter>, WriterError> created = MovieWriter::create(temporary->path(), settings);
    if (!created)
        return fail(ExporterError::writerFailed(created.error().message));
    MovieWriter& writer = **created;
    if (Result<void, WriterError> started = writer.startWriting(); !started)
        return fail(ExporterError::writerFailed(started.error().message));
    writer.startSession(std::chrono::nanoseconds(0));

    // One pull loop: decode, compose, convert and encode (the writer's thread), mux.
    // The first frame is the one on screen at the in point, shown from time zero.
    Result<std::optional<VideoFrame>, MediaError> next =
        reader.videoFrameAt(MediaTimestamp::fromSeconds(std::max(range.start - kInPointLookBackSeconds, 0.0)));
    std::optional<VideoFrame> onScreenAtStart;
    const QRect canvasRect(0, 0, static_cast<int>(canvas.width()), static_cast<int>(canvas.height()));
    bool cancelled = false;
    while (next && (*next || onScreenAtStart)) {
        VideoFrame frame;
        if (*next && (*next)->time.seconds() <= range.start) {
            onScreenAtStart = std::move(**next);
            next = reader.readVideoFrame();
            continue;
        }
        if (onScreenAtStart) {
            frame = std::move(*onScreenAtStart);
            onScreenAtStart.reset();
        } else {
            frame = std::move(**next);
            next = reader.readVideoFrame();
        }
        const double seconds = frame.time.seconds();
        if (seconds >= range.end)
            break;
        if (isCancelled()) {
            cancelled = true;
            break;
        }
        if (*camera)
            compositor.overlays().currentCameraFrame = (*camera)->frame(frame.time);
        Image composed =
            compositor.composeFrame(Image(std::move(frame.image)), clip, ProjectTime{seconds}, cursor, events);
        if (composed.size() != canvasRect.size())
            composed = composed.cropped(canvasRect);
        const double at = std::max(seconds - range.start, 0.0);
        if (!writer.appendVideo(composed.qimage(), nanoseconds(at)))
            break;   // the writer failed; finishing reports why
        if (audio && !audio->feed(writer, at + kAudioLeadSeconds))
            break;
        const double fraction = at / totalSeconds;
        progress(std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0));
    }
    if (!next)
        logger.error("the recording stopped early: {}", next.error().description());
    if (cancelled || isCancelled()) {
        writer.cancelWriting();
        return fail(ExporterError::cancelled());
    }
    if (audio)
        audio->feed(writer, span);
    if (Result<void, WriterError> finished = writer.finishWriting(); !finished)
        return fail(ExporterError::writerFailed(finished.error().message));
    if (isCancelled())
        return fail(ExporterError::cancelled());   // the temporary file goes, the destination stays
    if (mixAudio) {
        const AudioMixRequest mix{temporary->path(), *recording, clip.audio, config.codec, config.container,
                                  destination,       range.start, std::isfinite(span) ? span : -1.0};
        if (Result<void, ExporterError> mixed = muxAudioMix(mix, [this] { return isCancelled(); }); !mixed)
            return fail(mixed.error());
    } else if (Result<void, ExporterError> moved = temporary->moveOver(destination); !moved) {
        return fail(moved.error());
    }
    if (!clip.speedRamp.keyframes().empty())
        if (Result<void, ExporterError> retimed = applySpeedRamp(destination, clip, config); !retimed)
            return fail(retimed.error());
    progress(1.0);
    return {};
}
