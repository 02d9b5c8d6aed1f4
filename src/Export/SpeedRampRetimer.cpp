/*
 * Replaces a rendered movie with a copy retimed by its clip's speed ramp, under the same path. The
 * movie is opened just to learn its duration, the plan made from that becomes the retimer's span
 * list, and the result goes to a temporary file first. A clip with fewer than two keyframes, or a
 * movie without a video track, counts as success and leaves the file as it is.
 */
#include "Export/SpeedRampRetimer.h"

#include "Export/ExportTempFile.h"
#include "Export/SpeedRampPlan.h"
#include "Platform/Media/MediaReader.h"
#include "Platform/Media/MovieRetimer.h"

Result<void, ExporterError> applySpeedRamp(const std::filesystem::path& movie, const Clip& clip,
                                           const ExportConfiguration& config)
{
    if (clip.speedRamp.keyframes().size() < 2)
        return {};
    Result<std::unique_ptr<MediaReader>, MediaError> reader = MediaReader::open(movie);
    if (!reader)
        return fail(ExporterError::readerFailed(reader.error().description()));
    if (!(*reader)->videoTrack())
        return {};
    const double duration = (*reader)->duration() ? (*reader)->duration()->seconds() : 0;
    // Lets go of the movie before the retimer opens it by path and the result is moved over it.
    reader->reset();
    const SpeedRampPlan plan = planSpeedRamp(clip.speedRamp, duration);

    std::vector<RetimeSpan> spans;
    for (const SpeedRampSpan& span : plan.spans)
        spans.push_back({span.sourceStart, span.sourceEnd, span.speed});
    MovieWriterSettings settings = makeVideoSettings(config);
    // Overrides the job's container to match the temporary file's .mov extension.
    settings.container = MovieContainer::quickTime;
    settings.audioCodec = config.codec == ExportConfiguration::Codec::prores ? MovieAudioCodec::floatPCM
                                                                            : MovieAudioCodec::aac;
    settings.audioBitRate = 192000;

    const std::filesystem::path folder = movie.parent_path().empty() ? "." : movie.parent_path();
    Result<ExportTempFile, ExporterError> temporary = ExportTempFile::inFolder(folder, "velnor-speedramp-", ".mov");
    if (!temporary)
        return fail(temporary.error());
    if (auto retimed = retimeMovie(movie, temporary->path(), spans, settings); !retimed)
        return fail(ExporterError::writerFailed("Speed ramp export failed: " + retimed.error().description()));
    return temporary->moveOver(movie);
}
