#pragma once

#include "Analysis/VideoAnalysis.h"
#include "Document/CinematicEffectConfigs.h"
#include "Document/KeyframeTrack.h"
#include "Math/Geometry.h"
#include "Math/NormalizedGeometry.h"

#include <QFuture>

#include <filesystem>

// A zoom track from what stands out in the picture: frames are sampled, the most
// confident salient region found, and whenever it moves the view zooms toward it for two
// seconds. Stateless; make one per run.
class ContentAwareZoom {
public:
    // Starts with the full frame at 0 s; for each sampled frame (at i / sampleRate) whose
    // salient region moved by 0.05 or more (|dx| + |dy| + |dwidth|) from the last one that
    // zoomed, a window of 1 / zoomLevel around it, then the full frame 2 s later (at most
    // at the end). Only the config's zoomLevel is read; `sourceSize` is not used. Fails
    // when the movie cannot be read or the detector fails; frames that do not decode are
    // skipped. Runs on the thread pool.
    QFuture<Result<KeyframeTrack<NormalizedRect>, VideoAnalysisError>> generateKeyframes(
        const std::filesystem::path& movieFile, Size sourceSize, const ContentAwareZoomConfig& config, double sampleRate);
};
