#pragma once

#include "Analysis/AudioLevels.h"
#include "Analysis/AutoRecompose.h"
#include "Analysis/AutoZoomEngine.h"
#include "Analysis/LocalWhisper.h"
#include "Analysis/SilenceDetector.h"
#include "Analysis/VideoAnalysis.h"
#include "Document/Recording/CursorTrack.h"
#include "Document/Recording/ZoomKeyframes.h"
#include "Support/Result.h"

#include <QFuture>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

struct Clip;

// The engines behind the analyses of a clip, one call each, so that a test can hold a run
// open or see what it was asked (captions are the environment's captionsGenerator()). Every future may complete on a worker.
// The auto-zoom of a clip: from its recorded clicks, or, when its recording could follow
// none (a Wayland recording: its event track was never written), from what stands out in
// its picture.
QFuture<Result<ZoomTrack, AutoZoomError>> generateAutoZoomOrFollowThePicture(AutoZoomSources sources);

struct AnalysisEngines {
    // The clip's zoom track from its recorded clicks; its track files are found in the bundle.
    std::function<QFuture<Result<ZoomTrack, AutoZoomError>>(const Clip& clip, const std::filesystem::path& bundleFolder)>
        generateAutoZoom;
    // What a clip's listener hears as silence within its range: every heard track under
    // `threshold` (linear, full scale 1.0) for `minDuration` seconds; and filler words too
    // when `withFillers`, in time order.
    std::function<QFuture<Result<std::vector<SilenceDetector::SilentRegion>, AudioAnalysisError>>(
        const SilenceDetector::HeardSound& sound, double threshold, double minDuration, bool withFillers)>
        detectSilences;
    // A reframing track of the movie for another aspect ratio.
    using Recompose = std::function<QFuture<Result<ZoomTrack, VideoAnalysisError>>(
        const std::filesystem::path& movie, double targetAspect, std::optional<CursorTrack> cursor, Size sourceSize,
        AutoRecompose::Strategy strategy)>;
    Recompose recompose;

    // AutoZoomEngine, SilenceDetector over the shared LocalWhisper, AutoRecompose.
    static AnalysisEngines real();
};
