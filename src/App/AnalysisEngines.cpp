#include "App/AnalysisEngines.h"

AnalysisEngines AnalysisEngines::real()
{
    AnalysisEngines engines;
    engines.generateAutoZoom = [](const Clip& clip, const std::filesystem::path& bundleFolder) {
        return AutoZoomEngine().generate(clip, bundleFolder);
    };
    engines.transcribe = [](const std::filesystem::path& file) { return LocalWhisper::shared().transcribe(file); };
    // Neither engine object is needed once its run has started: the runs hold only the
    // shared recogniser, which outlives them.
    engines.detectSilences = [](const std::filesystem::path& file, double threshold, double minDuration) {
        return SilenceDetector(LocalWhisper::shared()).detect(file, threshold, minDuration, true);
    };
    engines.recompose = [](const std::filesystem::path& movie, double targetAspect, std::optional<CursorTrack> cursor,
                           Size sourceSize, AutoRecompose::Strategy strategy) {
        return AutoRecompose().recompose(movie, targetAspect, std::move(cursor), sourceSize, strategy);
    };
    return engines;
}
