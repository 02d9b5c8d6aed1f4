#include "App/AnalysisEngines.h"

#include "Analysis/ContentAwareZoom.h"

namespace {

// Frames looked at per second when the picture decides the zooms.
constexpr double kPictureSamplesPerSecond = 2;

}   // namespace

QFuture<Result<ZoomTrack, AutoZoomError>> generateAutoZoomOrFollowThePicture(AutoZoomSources sources)
{
    // A recording's event track named but never written. A clip that names none keeps the
    // engine's empty track; one outside the bundle (an empty path) is an unreadable track.
    std::error_code ignored;
    const bool noClicksRecorded = sources.eventsFile && !sources.eventsFile->empty() &&
                                  !std::filesystem::exists(*sources.eventsFile, ignored);
    if (!sources.config.isEnabled || !noClicksRecorded || !sources.videoFile)
        return AutoZoomEngine().generate(std::move(sources));
    ContentAwareZoomConfig config = ContentAwareZoomConfig::standard();
    config.zoomLevel = sources.config.zoomLevel;
    return ContentAwareZoom()
        .generateKeyframes(*sources.videoFile, sources.sourceSize, config, kPictureSamplesPerSecond)
        .then([](Result<ZoomTrack, VideoAnalysisError> found) -> Result<ZoomTrack, AutoZoomError> {
            if (!found)
                return fail(AutoZoomError{AutoZoomError::Code::pictureUnreadable, found.error().message()});
            return std::move(*found);
        });
}

AnalysisEngines AnalysisEngines::real()
{
    AnalysisEngines engines;
    engines.generateAutoZoom = [](const Clip& clip, const std::filesystem::path& bundleFolder) {
        return generateAutoZoomOrFollowThePicture(AutoZoomSources::of(clip, bundleFolder));
    };
    // Neither engine object is needed once its run has started: the runs hold only the
    // shared recogniser, which outlives them.
    engines.detectSilences = [](const SilenceDetector::HeardSound& sound, double threshold, double minDuration,
                                bool withFillers) {
        return SilenceDetector(LocalWhisper::shared()).detect(sound, threshold, minDuration, withFillers);
    };
    engines.recompose = [](const std::filesystem::path& movie, double targetAspect, std::optional<CursorTrack> cursor,
                           Size sourceSize, AutoRecompose::Strategy strategy) {
        return AutoRecompose().recompose(movie, targetAspect, std::move(cursor), sourceSize, strategy);
    };
    return engines;
}
