#include "Export/MultiClipExport.h"

#include "Support/TempFile.h"
#include "Platform/Media/MediaReader.h"
#include "Platform/Media/MovieRemuxer.h"
#include "Support/Log.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

const Log multiClipExportLog{"Exporter"};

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

std::optional<RemuxAudioTrack> audioOnlyTrack(const Clip& clip, const MediaResolver& resolveMedia)
{
    const std::optional<std::filesystem::path> file = resolveMedia(clip.sourceAudioPath);
    std::error_code error;
    if (!file || !std::filesystem::is_regular_file(*file, error))
        return std::nullopt;
    Result<std::unique_ptr<MediaReader>, MediaError> reader = MediaReader::open(*file);
    if (!reader || !(*reader)->audioTrack())
        return std::nullopt;
    const double seconds = (*reader)->duration() ? (*reader)->duration()->seconds() : 0;
    const std::optional<AudioOnlyRange> range = audioOnlyRange(clip, seconds);
    if (!range)
        return std::nullopt;
    return RemuxAudioTrack{*file, 0, range->start, range->length, std::max(0.0, clip.timelineStart.seconds),
                           RemuxAudioTrack::Codec::copyWhenCarried};
}

} // namespace

double segmentProgress(int index, int count, double p)
{
    const double n = count;
    const double base = (index / n) * 0.8;
    const double scale = (1 / n) * 0.8;
    return base + scale * p;
}

double joinProgress(double p) { return 0.8 + 0.2 * p; }

std::optional<AudioOnlyRange> audioOnlyRange(const Clip& clip, double fileSeconds)
{
    const double d = std::isfinite(fileSeconds) && fileSeconds > 0 ? fileSeconds : 0;
    const double s = clip.sourceIn.seconds >= 0 ? clip.sourceIn.seconds : 0;
    double e = clip.sourceOut.seconds < d ? clip.sourceOut.seconds : d;
    if (e < s)
        e = s;
    const double length = e - s;
    if (!(length > 0))
        return std::nullopt;
    return AudioOnlyRange{s, length};
}

Result<void, ExporterError> exportMultiClip(const std::vector<Clip>& clips, const std::vector<Clip>& audioOnlyClips,
                                            const MediaResolver& resolveMedia, const ExportConfiguration& config,
                                            const ClipRender& render, const std::function<bool()>& isCancelled,
                                            const std::function<void(double)>& progress)
{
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
        segment.outputURL = folder.path() / ("clip-" + std::to_string(i) + ".mov");
        segment.container = ExportConfiguration::Container::mov;
        if (auto rendered = render(clips[static_cast<std::size_t>(i)], segment,
                                   [&](double p) { progress(segmentProgress(i, n, p)); });
            !rendered)
            return fail(rendered.error());
        join.segments.push_back(segment.outputURL);
    }
    if (isCancelled())
        return fail(ExporterError::cancelled());

    for (const Clip& clip : audioOnlyClips)
        if (std::optional<RemuxAudioTrack> track = audioOnlyTrack(clip, resolveMedia))
            join.audioTracks.push_back(*track);

    const std::filesystem::path destination = config.outputURL;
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
    for (std::size_t i = 0; i < joined->audioTrackEncoded.size(); ++i)
        if (joined->audioTrackEncoded[i])
            multiClipExportLog.info("audio-only clip {} encoded to AAC for the container", join.audioTracks[i].file.filename().string());
    if (auto moved = temporary->moveOver(destination); !moved)
        return fail(ExporterError::platform(moved.error()));
    progress(1.0);
    return {};
}
