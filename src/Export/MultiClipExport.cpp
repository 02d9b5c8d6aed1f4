#include "Export/MultiClipExport.h"

#include "Support/TempFile.h"
#include "Platform/Media/MediaReader.h"
#include "Platform/Media/MovieRemuxer.h"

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
    SegmentFolder(const SegmentFolder&) = delete;
    SegmentFolder& operator=(const SegmentFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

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
    const std::filesystem::path folderPath =
        *privateFolder
        / ("velnor-screen-export-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
    std::error_code error;
    if (!std::filesystem::create_directories(folderPath, error))
        return fail(ExporterError::platform(folderPath.string() + ": " + error.message()));
    const SegmentFolder folder(folderPath);

    RemuxRequest join;
    join.container = config.container == ExportConfiguration::Container::mov ? MovieContainer::quickTime
                                                                             : MovieContainer::mpeg4;
    const int n = static_cast<int>(clips.size());
    for (int i = 0; i < n; ++i) {
        if (isCancelled())
            return fail(ExporterError::cancelled());
        ExportConfiguration segment = config;
        segment.outputPath = folder.path() / ("clip-" + std::to_string(i) + ".mov");
        segment.container = ExportConfiguration::Container::mov;
        segment.includeAudio = false;   // the sound is mixed for the whole timeline at once
        if (auto rendered = request.render(clips[static_cast<std::size_t>(i)], segment,
                                   [&](double p) { progress(segmentProgress(i, n, p)); });
            !rendered)
            return fail(rendered.error());
        join.segments.push_back(segment.outputPath);
    }
    if (isCancelled())
        return fail(ExporterError::cancelled());

    join.segmentAudio = false;
    if (config.includeAudio) {
        // The sound follows the timeline: each clip as long as its place on it, as the
        // preview plays it.
        TimelineSoundRequest sound{clips, {}, request.audioOnlyClips, request.resolveMedia, request.heard, config.includeAudio, {}};
        for (const Clip& clip : clips)
            sound.segmentSeconds.push_back(clip.timelineDuration().seconds);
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
    if (joined->outcome != RemuxResult::Outcome::completed || isCancelled())
        return fail(ExporterError::cancelled());
    if (auto moved = temporary->moveOver(destination); !moved)
        return fail(ExporterError::platform(moved.error()));
    progress(1.0);
    return {};
}
