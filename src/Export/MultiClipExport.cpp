/*
 * Builds one movie from a timeline in stages that share a private folder: picture segments first,
 * then the mixed sound, then a join of both. exportMultiClip walks the clips in order, keeps a
 * running position in frames and fills gaps with black segments, adding each path to the join
 * request in playing order. The sound comes after the pictures because its length is taken from
 * the final frame position. The joined file replaces the destination as the last step, so an
 * earlier return leaves the destination alone.
 */
#include "Export/MultiClipExport.h"

#include "Export/AudioFeed.h"
#include "Support/TempFile.h"
#include "Platform/Media/MovieWriter.h"
#include "Platform/Media/MediaReader.h"
#include "Platform/Media/MovieRemuxer.h"

#include <QImage>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

// Removes the segment folder on every way out.
class SegmentFolder {
public:
    explicit SegmentFolder(std::filesystem::path path) : path_(std::move(path)) {}
    ~SegmentFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Not copyable, since the first copy to go away would remove the folder while the other still
    // used it.
    SegmentFolder(const SegmentFolder&) = delete;
    SegmentFolder& operator=(const SegmentFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// `frames` black frames at the segment's size and rate, encoded as the clips' segments are,
// so the join copies their packets alike.
Result<void, ExporterError> writeBlack(const std::filesystem::path& path, std::int64_t frames,
                                       const ExportConfiguration& segment)
{
    const MovieWriterSettings settings = makeVideoSettings(segment);
    Result<std::unique_ptr<MovieWriter>, ExporterError> started = startedExportWriter(path, settings);
    if (!started)
        return fail(started.error());
    MovieWriter& writer = **started;
    QImage black(settings.width, settings.height, QImage::Format_RGB32);
    black.fill(Qt::black);
    // Each time is computed from the frame's index, not summed up, so rounding does not build up
    // over a long gap.
    for (std::int64_t i = 0; i < frames; ++i)
        if (!writer.appendVideo(black, writerTimestamp(static_cast<double>(i) / settings.framesPerSecond)))
            break;   // finishing reports why
    if (Result<void, WriterError> finished = writer.finishWriting(); !finished)
        return fail(ExporterError::writerFailed(finished.error().message));
    return {};
}

} // namespace

// Rendering fills the first 0.8 of the progress, and each clip gets an equal share however long it
// is. Index 1 of 4 at p = 0.5 gives 0.2 + 0.2 * 0.5 = 0.3. A count of 0 would divide by zero; the
// export calls this from inside its clip loop, where there is at least one clip.
double segmentProgress(int index, int count, double p)
{
    const double n = count;
    const double base = (index / n) * 0.8;
    const double scale = (1 / n) * 0.8;
    return base + scale * p;
}

double joinProgress(double p) { return 0.8 + 0.2 * p; }

Result<void, ExporterError> exportMultiClip(const MultiClipExportRequest& request)
{
    const std::vector<Clip>& clips = request.clips;
    const ExportConfiguration& config = request.config;
    const std::function<bool()>& isCancelled = request.isCancelled;
    const std::function<void(double)>& progress = request.progress;
    Result<std::filesystem::path, std::string> privateFolder = privateTempFolder();
    if (!privateFolder)
        return fail(ExporterError::platform(privateFolder.error()));
    // A fresh UUID gives each run its own folder, so removing it takes nothing from another
    // export.
    const std::filesystem::path folderPath =
        *privateFolder
        / ("velnor-screen-export-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
    std::error_code error;
    if (!std::filesystem::create_directories(folderPath, error))
        return fail(ExporterError::platform(folderPath.string() + ": " + error.message()));
    // Must live until the function returns, because the join still reads the segments and the
    // sound from this folder.
    const SegmentFolder folder(folderPath);

    RemuxRequest join;
    join.container = config.container == ExportConfiguration::Container::mov ? MovieContainer::quickTime
                                                                             : MovieContainer::mpeg4;
    ExportConfiguration segment = config;
    // Segments are QuickTime whatever the job asks for; join.container alone sets the container of
    // the finished file.
    segment.container = ExportConfiguration::Container::mov;
    segment.includeAudio = false;   // the sound is mixed for the whole timeline at once
    // At least 1, because the sound's length is divided by it further down.
    const double rate = std::max(1, makeVideoSettings(segment).framesPerSecond);
    // Where the joined picture has got to, in frames: a clip or the end further on leaves
    // black before it.
    std::int64_t joinedFrames = 0;
    int blacks = 0;
    const auto blackUntil = [&](double seconds) -> Result<void, ExporterError> {
        // The gap is the difference of two positions on the timeline, not a rounded duration, so
        // rounding errors do not add up from clip to clip. At 30 frames per second with 45 frames
        // joined, a clip at 2 s needs 60 - 45 = 15 black frames. A clip that starts at or before
        // the current position gets none.
        const std::int64_t frames = std::llround(seconds * rate) - joinedFrames;
        if (frames <= 0)
            return {};
        const std::filesystem::path path = folder.path() / ("black-" + std::to_string(blacks++) + ".mov");
        if (Result<void, ExporterError> written = writeBlack(path, frames, segment); !written)
            return written;
        join.segments.push_back(path);
        joinedFrames += frames;
        return {};
    };
    const int n = static_cast<int>(clips.size());
    for (int i = 0; i < n; ++i) {
        if (isCancelled())
            return fail(ExporterError::cancelled());
        const Clip& clip = clips[static_cast<std::size_t>(i)];
        if (Result<void, ExporterError> gap = blackUntil(clip.timelineStart.seconds); !gap)
            return gap;
        segment.outputPath = folder.path() / ("clip-" + std::to_string(i) + ".mov");
        if (auto rendered = request.render(clip, segment, [&](double p) { progress(segmentProgress(i, n, p)); });
            !rendered)
            return fail(rendered.error());
        join.segments.push_back(segment.outputPath);
        // Set from the clip's end on the timeline, not from the number of frames its render wrote,
        // so the next gap is measured against the timeline.
        joinedFrames = std::llround((clip.timelineStart.seconds + clip.timelineDuration().seconds) * rate);
    }
    if (isCancelled())
        return fail(ExporterError::cancelled());
    if (Result<void, ExporterError> tail = blackUntil(request.length); !tail)
        return tail;

    join.segmentAudio = false;
    if (config.includeAudio) {
        // The sound follows the timeline: each clip where it lies and as long as it lies
        // there, as the preview plays it.
        TimelineSoundRequest sound{request.clipSounds, {}, request.audioOnlyClips, request.resolveMedia, request.heard,
                                   config.includeAudio, {}};
        // One length per entry of clipSounds, in the same order.
        for (const Clip& clip : request.clipSounds)
            sound.segmentSeconds.push_back(clip.timelineDuration().seconds);
        // Uses the whole frames joined instead of request.length, so the sound is as long as the
        // picture: 10.01 s at 30 frames per second is 300 frames, which makes 10 s.
        sound.lengthSeconds = static_cast<double>(joinedFrames) / rate;
        // Float PCM keeps ProRes's uncompressed company in a QuickTime movie.
        const bool pcm = config.codec == ExportConfiguration::Codec::prores
                         && config.container == ExportConfiguration::Container::mov;
        if (!pcm)
            sound.ceilingDbfs = kLossySoundCeilingDbfs;
        const std::filesystem::path mixed = folder.path() / "sound.mov";
        Result<bool, ExporterError> made = mixTimelineSound(sound, mixed, isCancelled);
        if (!made)
            return fail(made.error());
        if (*made)
            join.audioTracks.push_back({mixed, 0, 0, -1, 0,
                                        pcm ? RemuxAudioTrack::Codec::copyWhenCarried : RemuxAudioTrack::Codec::aac});
    }

    const std::filesystem::path destination = config.outputPath;
    // The temporary file goes beside the destination so that replacing it stays within one folder.
    // A bare file name has an empty parent path, which stands for the current folder.
    const std::filesystem::path destinationFolder = destination.parent_path().empty() ? "." : destination.parent_path();
    Result<TempFile, std::string> temporary =
        TempFile::inFolder(destinationFolder, "velnor-export-", destination.extension().string());
    if (!temporary)
        return fail(ExporterError::platform(temporary.error()));
    join.output = temporary->path();

    progress(joinProgress(0));
    Result<RemuxResult, MediaError> joined = remuxMovie(join, [&](double p) {
        progress(joinProgress(p));
        return !isCancelled();
    });
    if (!joined)
        return fail(ExporterError::writerFailed(joined.error().description()));
    // Asks again because a cancel can arrive after the join's last progress call. A cancel that
    // comes after this check no longer stops the export.
    if (joined->outcome != RemuxResult::Outcome::completed || isCancelled())
        return fail(ExporterError::cancelled());
    if (auto moved = temporary->moveOver(destination); !moved)
        return fail(ExporterError::platform(moved.error()));
    progress(1.0);
    return {};
}
