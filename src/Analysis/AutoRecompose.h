#pragma once

#include "Analysis/VideoAnalysis.h"
#include "Document/Recording/CursorTrack.h"
#include "Document/KeyframeTrack.h"
#include "Math/Geometry.h"
#include "Math/NormalizedGeometry.h"
#include "Math/RawValue.h"
#include "Math/ProjectTime.h"

#include <QFuture>

#include <filesystem>
#include <optional>
#include <vector>

// Reframes a recording for another aspect ratio: a window of the target shape that moves
// over the source frame, two keyframes a second, following the cursor, the largest face,
// or a slow drift around the centre. Stateless; make one per run.
class AutoRecompose {
public:
    enum class Strategy { followCursor, centerWeighted, faceTracking };

    // A wanted window centre in unit coordinates of the source frame (top-left origin).
    struct Sample {
        double time = 0;
        double x = 0;
        double y = 0;
        friend bool operator==(const Sample&, const Sample&) = default;
    };

    // `targetAspect` is width / height. A missing or empty cursor track (positions in
    // source pixels) turns followCursor into centerWeighted. Fails only when the movie cannot be read; a movie of no length gives
    // an empty track. Runs on the thread pool.
    QFuture<Result<KeyframeTrack<NormalizedRect>, VideoAnalysisError>> recompose(
        const std::filesystem::path& source, double targetAspect, std::optional<CursorTrack> cursorTrack,
        Size sourceSize, Strategy strategy);

    // The window's width and height as fractions of the source frame.
    static Size windowSize(Size sourceSize, double targetAspect);
    // min(i / 2, duration) for i < max(ceil(2 × duration), 1).
    static std::vector<double> sampleTimes(double duration);
    static std::vector<Sample> sampleFollowCursor(const std::vector<CursorSample>& cursor, Size sourceSize,
                                                  const std::vector<double>& times);
    static std::vector<Sample> sampleCenterWeighted(const std::vector<double>& times);
    // A critically damped spring (12 rad/s) stepped implicitly over the samples' own times.
    static std::vector<Sample> springSmooth(std::vector<Sample> samples);
    // One keyframe per sample: the window around its centre, kept inside the frame.
    static KeyframeTrack<NormalizedRect> keyframes(const std::vector<Sample>& samples, Size window);
};

template <>
struct RawValueNames<AutoRecompose::Strategy> {
    static constexpr std::array<std::string_view, 3> names{"followCursor", "centerWeighted", "faceTracking"};
    static constexpr std::string_view typeName = "AutoRecompose.Strategy";
};
