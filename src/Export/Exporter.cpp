/*
 * Renders a project into its output file along the path chooseExportPath() picks. A single clip
 * goes through a loop that pulls frames, appends them to a movie writer and keeps the sound
 * slightly ahead; a multi-clip export gets that same routine as a callback for its segments; a GIF
 * is sampled from all pieces at once. The single-clip and GIF routines write a temporary file
 * beside the destination and rename it over at the end, so a failed or cancelled run leaves an
 * earlier file there untouched. cancel() sets a flag, which the running export polls.
 */
#include "Export/Exporter.h"

#include "Document/Clip.h"
#include "Export/AudioFeed.h"
#include "Playback/ClipInputs.h"
#include "Playback/CameraFrameSource.h"
#include "Playback/ClipAudio.h"
#include "Playback/ClipFrameSource.h"
#include "Playback/TimelineSound.h"
#include "Export/ExportPath.h"
#include "Support/TempFile.h"
#include "Export/GifExporter.h"
#include "Export/MultiClipExport.h"
#include "Platform/Media/MovieWriter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

constexpr std::int64_t kAudioBitRate = 192000;
// Audio is queued this far ahead of the video so the two stay interleaved in the file.
constexpr double kAudioLeadSeconds = 0.5;

// Clamped in 64 bits before the cast, so a huge rate cannot wrap: 0 becomes 1 and 5000 becomes
// 1000.
int presetRate(const ExportConfiguration& config)
{
    return static_cast<int>(std::clamp<std::int64_t>(config.preset.frameRate(), 1, 1000));
}

// What one clip's render reads, placed on the timeline: its recording (a regular file),
// its tracks and camera, black on a hidden row, and its entry transition's picture.
Result<ClipInputs, ExporterError> placedClipInputs(const Clip& clip, const ExportSource& source,
                                                   const ExportConfiguration& config)
{
    const std::optional<std::filesystem::path> recording = source.mediaPath(std::string_view(clip.sourceVideoPath));
    // With an error code, a path that cannot be examined counts as no regular file instead of
    // throwing.
    std::error_code error;
    if (clip.sourceVideoPath.empty() || !recording || !std::filesystem::is_regular_file(*recording, error))
        return fail(ExporterError::noSource());
    Result<ClipInputs, ExporterError> inputs = clipInputs(clip, source, *recording, config.preset.size().toSize());
    if (!inputs)
        return fail(inputs.error());
    if (Result<void, ExporterError> placed = placeOnTimeline(inputs->request, source, presetRate(config)); !placed)
        return fail(placed.error());
    return inputs;
}

// A bare name such as "film.mp4" has an empty parent and means the current folder. The temporary
// file is made in the folder returned here, so that the final rename stays on one file system.
std::filesystem::path folderOf(const std::filesystem::path& destination)
{
    return destination.parent_path().empty() ? "." : destination.parent_path();
}

}   // namespace

// May be called from another thread while the export runs, hence the atomic flag. It returns at
// once; the export stops and cleans up at its next check. No method here sets the flag back.
void Exporter::cancel()
{
    isCancelled_.store(true);
}

bool Exporter::isCancelled() const
{
    return isCancelled_.load();
}

Result<void, ExporterError> Exporter::exportProject(const ExportSource& source, const ExportConfiguration& config,
                                                    const ExportProgress& progress)
{
    Result<ExportPath, ExporterError> path = chooseExportPath(source.project, config);
    if (!path)
        return fail(path.error());
    const Timeline& timeline = source.project.timeline;
    if (const auto* single = std::get_if<ExportPath::SingleClip>(&path->value)) {
        // A clip on a muted row keeps its picture and loses its sound.
        ExportConfiguration heard = config;
        heard.includeAudio = config.includeAudio && !timeline.soundMuted(single->clip);
        return exportSingleClip(single->clip, source, heard, progress);
    }
    // The callbacks refer to source, timeline and this exporter, so they are valid only during
    // this call. Each segment is rendered with the configuration handed to the callback, not with
    // config, and the cancel flag is shared by all.
    if (const auto* multi = std::get_if<ExportPath::MultiClip>(&path->value))
        return exportMultiClip(MultiClipExportRequest{
            multi->clips, multi->clipSounds, multi->audioOnlyClips, multi->length,
            [&source](const std::optional<std::string>& relative) { return source.mediaPath(relative); },
            [&timeline](const Clip& clip) { return !timeline.soundMuted(clip); }, config,
            [&](const Clip& clip, const ExportConfiguration& segment, const std::function<void(double)>& reported) {
                return exportSingleClip(clip, source, segment, reported);
            },
            [this] { return isCancelled(); }, progress});
    // Only the GIF alternative is left here; std::get would throw for another.
    return exportGif(std::get<ExportPath::Gif>(path->value).pieces, source, config, progress);
}

namespace {

// What a GIF export of the timeline's pieces reads: their frame requests on the GIF's canvas
// at its rate, and the camera sources that serve their pictures (kept while it runs).
struct GifInputs {
    GifExportRequest request;
    // One entry per piece, in the order of request.pieces.
    std::vector<std::unique_ptr<CameraFrameSource>> cameras;
};

// Shared by exportGif() and measureGifBytes(), so the measured GIF is built from the same request
// as the written one. The adjusted preset sets both the canvas and the rate of every piece; the
// first clip that fails ends the whole request.
Result<GifInputs, ExporterError> gifInputs(const std::vector<Clip>& pieces, const ExportSource& source,
                                           const ExportConfiguration& config)
{
    // chooseExportPath() lets a gif through without pieces, so the empty timeline is caught here.
    if (pieces.empty())
        return fail(ExporterError::noClips());
    // The project's proportions within the preset's box, at the rate the GIF can hold.
    const Size canvas = source.project.canvasSize;
    ExportConfiguration placed = config;
    placed.preset = writtenGifPreset(config.preset, QSizeF(canvas.width, canvas.height));
    GifInputs inputs{GifExportRequest{{}, presetRate(placed), {}}, {}};
    for (const Clip& clip : pieces) {
        Result<ClipInputs, ExporterError> clipped = placedClipInputs(clip, source, placed);
        if (!clipped)
            return fail(clipped.error());
        inputs.request.pieces.push_back(std::move(clipped->request));
        inputs.cameras.push_back(std::move(clipped->camera));
    }
    return inputs;
}

} // namespace

// The timeline's pieces in the order they play, sampled into one GIF written beside the
// destination and renamed over it.
Result<void, ExporterError> Exporter::exportGif(const std::vector<Clip>& pieces, const ExportSource& source,
                                                const ExportConfiguration& config, const ExportProgress& progress)
{
    Result<GifInputs, ExporterError> inputs = gifInputs(pieces, source, config);
    if (!inputs)
        return fail(inputs.error());
    const std::filesystem::path destination = config.outputPath;
    Result<TempFile, std::string> temporary = TempFile::inFolder(folderOf(destination), "velnor-export-", ".gif");
    if (!temporary)
        return fail(ExporterError::platform(temporary.error()));
    inputs->request.output = temporary->path();
    // The leading :: picks the free function; without it the name would mean this method.
    if (Result<void, ExporterError> written = ::exportGif(inputs->request, [this] { return isCancelled(); }, progress); !written)
        return fail(written.error());
    if (Result<void, std::string> moved = temporary->moveOver(destination); !moved)
        return fail(ExporterError::platform(moved.error()));
    return {};
}

// Encodes into a scratch file in the private folder, so the destination is not touched. Only the
// isCancelled passed in can stop it: the parameter hides the method of that name, and cancel() has
// no part here. A container other than gif ends as noClips.
Result<double, ExporterError> Exporter::measureGifBytes(const ExportSource& source, const ExportConfiguration& config,
                                                        const std::function<bool()>& isCancelled)
{
    Result<ExportPath, ExporterError> path = chooseExportPath(source.project, config);
    if (!path)
        return fail(path.error());
    const auto* gif = std::get_if<ExportPath::Gif>(&path->value);
    if (gif == nullptr)
        return fail(ExporterError::noClips());
    Result<GifInputs, ExporterError> inputs = gifInputs(gif->pieces, source, config);
    if (!inputs)
        return fail(inputs.error());
    Result<TempFile, std::string> scratch = TempFile::inPrivateFolder("velnor-gif-measure-", ".gif");
    if (!scratch)
        return fail(ExporterError::platform(scratch.error()));
    inputs->request.output = scratch->path();
    return measuredGifBytes(inputs->request, isCancelled);
}

// Renders one clip to config.outputPath, for a whole file or for one segment of a multi-clip
// export. The frame source is opened first because its speed plan gives the length and its facts
// serve the sound; whether there is sound must be known before the writer starts, since that fixes
// the tracks.
Result<void, ExporterError> Exporter::exportSingleClip(const Clip& clip, const ExportSource& source,
                                                       const ExportConfiguration& config, const ExportProgress& progress)
{
    Result<ClipInputs, ExporterError> inputs = placedClipInputs(clip, source, config);
    if (!inputs)
        return fail(inputs.error());
    // Copied, and the canvas read below, before the request is moved into the frame source; the
    // sound check still needs the recording's path.
    const std::filesystem::path recording = inputs->request.recording;
    MovieWriterSettings settings = makeVideoSettings(config);
    inputs->request.i420WhereUndrawn = MovieWriter::takesI420(settings, inputs->request.canvas);

    Result<std::unique_ptr<ClipFrameSource>, ExporterError> opened =
        ClipFrameSource::open(std::move(inputs->request), renderTiming(presetRate(config)));
    if (!opened)
        return fail(opened.error());
    ClipFrameSource& frames = **opened;
    const SpeedRampPlan& plan = frames.plan();
    // The fallback keeps the progress division away from zero: a frame at 0 of an empty plan gives
    // 0 / 0.001 = 0.
    const double totalSeconds = std::isfinite(plan.outputDuration) && plan.outputDuration > 0 ? plan.outputDuration : 0.001;

    const bool mixAudio = audioMixNeeded(config.includeAudio, clip);
    // The mix keeps ProRes's uncompressed company in a QuickTime movie.
    const bool pcm = mixAudio && config.codec == ExportConfiguration::Codec::prores
                     && config.container == ExportConfiguration::Container::mov;
    // The sound of a timeline of this one clip, as long as its picture.
    Clip fromStart = clip;   // the file begins with it
    // A clip at 12 s on the timeline must have its sound begin at 0 in the file, together with its
    // first frame.
    fromStart.timelineStart = ProjectTime{};
    TimelineSoundRequest soundRequest{{fromStart}, {plan.outputDuration}, {},
                                      [&source](const std::optional<std::string>& relative) { return source.mediaPath(relative); },
                                      {}, config.includeAudio, {}};
    // Sound that is not kept as PCM is encoded as AAC, and lossy coding can overshoot the peaks it
    // was given, so the mix is held below a ceiling.
    if (!pcm)
        soundRequest.ceilingDbfs = kLossySoundCeilingDbfs;
    // The picture's reader has opened the recording: the sound takes what it told.
    soundRequest.videoClipFacts = {frames.facts()};
    // The mix's slow part (the microphone cleaned, its speech found) runs beside the first
    // frames rather than before them.
    std::optional<AudioFeed> audio;
    if (config.includeAudio) {
        Result<bool, ExporterError> present =
            ClipAudio::present({recording, clip.audio, mixAudio, plan, {}, 0, frames.facts()});
        if (!present)
            return fail(present.error());
        // Without sound, audio stays empty and the file gets no audio track. The request is
        // captured by value for the feed's own use, and opening the mix stops on either signal:
        // this exporter's cancel or the feed being abandoned.
        if (*present)
            audio.emplace([this, soundRequest](const std::function<bool()>& abandoned) {
                return TimelineSound::open(soundRequest, 0, [this, abandoned] { return isCancelled() || abandoned(); });
            });
    }

    if (audio) {
        settings.audioTrackCount = 1;
        settings.audioSampleRate = ClipAudio::kSampleRate;
        settings.audioChannelCount = ClipAudio::kChannels;
        settings.audioCodec = pcm ? MovieAudioCodec::floatPCM : MovieAudioCodec::aac;
        settings.audioBitRate = kAudioBitRate;
    }
    const std::filesystem::path destination = config.outputPath;
    Result<TempFile, std::string> temporary =
        TempFile::inFolder(folderOf(destination), "velnor-export-", destination.extension().string());
    if (!temporary)
        return fail(ExporterError::platform(temporary.error()));
    // Declared after temporary, so on every return the writer is destroyed before the temporary
    // file is.
    Result<std::unique_ptr<MovieWriter>, ExporterError> started = startedExportWriter(temporary->path(), settings);
    if (!started)
        return fail(started.error());
    MovieWriter& writer = **started;

    // One pull loop: decode, compose (this thread), convert and encode (the writer's thread), mux.
    auto stop = [&](ExporterError why) {
        writer.cancelWriting();
        return fail(std::move(why));
    };
    // Cancelling and read errors return through stop(), which abandons the writer. The end of the
    // picture and a refused append break out instead, so that the steps after the loop run.
    for (;;) {
        if (isCancelled())
            return stop(ExporterError::cancelled());
        Result<std::optional<ClipFrame>, ExporterError> frame = frames.next();
        if (!frame)
            return stop(frame.error());
        if (!*frame)
            break;
        const double at = (*frame)->outputSeconds;
        const bool appended = (*frame)->i420 ? writer.appendVideo(*(*frame)->i420, writerTimestamp(at))
                                             : writer.appendVideo((*frame)->image.qimage(), writerTimestamp(at));
        if (!appended)
            break;   // the writer failed; finishing reports why
        if (audio) {
            // A frame at 2.0 s asks for sound up to 2.5 s.
            Result<bool, ExporterError> fed = audio->feed(writer, at + kAudioLeadSeconds);
            if (!fed)
                return stop(fed.error());
            if (!*fed)
                break;
        }
        // A frame at 3 s of 12 reports 0.25. NaN is tested apart because std::clamp would let it
        // through.
        const double fraction = at / totalSeconds;
        progress(std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0));
    }
    // The loop feeds sound only as far as the frames called for; the rest is written here, before
    // the writer is closed.
    if (audio) {
        Result<bool, ExporterError> fed = audio->finish(writer);
        if (!fed)
            return stop(fed.error());
    }
    // The last point where the writer can still be abandoned; a cancel during finishWriting() is
    // caught by the check after it.
    if (isCancelled())
        return stop(ExporterError::cancelled());
    if (Result<void, WriterError> finished = writer.finishWriting(); !finished)
        return fail(ExporterError::writerFailed(finished.error().message));
    if (isCancelled())
        return fail(ExporterError::cancelled());   // the temporary file goes, the destination stays
    if (Result<void, std::string> moved = temporary->moveOver(destination); !moved)
        return fail(ExporterError::platform(moved.error()));
    // Reported only once the file is in place. The last frame starts before the end, so the loop
    // normally stops short of 1.
    progress(1.0);
    return {};
}
