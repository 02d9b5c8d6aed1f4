/*
 * Turns a movie into zoom keyframes on a pool thread. Frames are sampled at a fixed rate and
 * decoded small, the detector's boxes are reduced to one region, and a region that has moved far
 * enough from the last zoom adds a pair of keyframes: zoomed in, then full frame. An unreadable
 * movie or a detector error ends the run with that error.
 */
#include "Analysis/ContentAwareZoom.h"

#include "Platform/Media/MediaReader.h"
#include "Platform/Vision/SaliencyDetector.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr double kHoldSeconds = 2;
constexpr double kMinimumMove = 0.05;
// Saliency looks at a 64 × 64 map; larger frames only cost decoding time.
constexpr int kFrameWidth = 640;

using Track = KeyframeTrack<NormalizedRect>;

// The most confident salient object's box; the first among equals.
std::optional<NormalizedRect> salientRegion(const std::vector<SalientObject>& objects)
{
    const SalientObject* best = nullptr;
    for (const SalientObject& object : objects)
        if (!best || object.confidence > best->confidence)
            best = &object;
    if (!best)
        return std::nullopt;
    const QRectF& box = best->boundingBox;
    return NormalizedRect{box.x(), box.y(), box.width(), box.height()};
}

// Start of a window of length `side` centred on `centre`, kept inside 0 to 1. With side 0.5,
// centre 0.9 gives 0.65, cut to 0.5; centre 0.1 gives -0.15, raised to 0. The outer max comes
// last, so a side above 1 also starts at 0.
double corner(double centre, double side)
{
    const double c = centre - side / 2;
    return std::max(std::isnan(c) ? 1 - side : std::min(c, 1 - side), 0.0);
}

Result<Track, VideoAnalysisError> zoomTrack(const std::filesystem::path& movieFile, double zoomLevel, double sampleRate)
{
    auto video = openVideoForAnalysis(movieFile);
    if (!video)
        return fail(video.error());
    const double duration = video->durationSeconds;
    // Written as a negation so that a NaN duration also ends here, with an empty track.
    if (!(duration > 0))
        return Track{};
    MediaReader& reader = *video->reader;
    const MediaTrackInfo* track = reader.videoTrack();
    // Without a video track or an accepted output the loop below never runs, and the track holds
    // just the opening full frame.
    const bool canDecode = track && reader.setVideoOutput({fittedSize(track->size, QSize(kFrameWidth, 0)),
                                                           FrameOrientation::stored});

    std::vector<Keyframe<NormalizedRect>> keyframes{{ProjectTime{0}, NormalizedRect::unit, EasingCurve::spring}};
    std::optional<NormalizedRect> reference;
    // The fraction is cut off: 2.5 s at 3 per second gives 7 samples, the last at 2 s.
    const auto frameCount = static_cast<long long>(duration * sampleRate);
    for (long long i = 0; canDecode && i < frameCount; ++i) {
        const double t = double(i) / sampleRate;
        auto frame = reader.videoFrameAt(MediaTimestamp::fromSeconds(t));
        if (!frame || !*frame)
            continue;
        auto objects = SaliencyDetector::salientObjects((*frame)->image);
        if (!objects)
            return fail(VideoAnalysisError{VideoAnalysisError::Code::detectionFailed, objects.error().message});
        const auto region = salientRegion(*objects);
        if (!region)
            continue;
        // Measured from the last zoom, not the last sample, so slow drift adds up: steps of 0.02
        // trigger at the third.
        if (reference
            && std::abs(region->x - reference->x) + std::abs(region->y - reference->y)
                       + std::abs(region->width - reference->width)
                   < kMinimumMove)
            continue;
        const double side = 1 / zoomLevel;
        const NormalizedPoint centre = region->center();
        keyframes.push_back({ProjectTime{t}, NormalizedRect{corner(centre.x, side), corner(centre.y, side), side, side},
                             EasingCurve::spring});
        keyframes.push_back({ProjectTime{std::min(t + kHoldSeconds, duration)}, NormalizedRect::unit,
                             EasingCurve::spring});
        reference = region;
    }
    return Track(std::move(keyframes));
}

} // namespace

QFuture<Result<KeyframeTrack<NormalizedRect>, VideoAnalysisError>> ContentAwareZoom::generateKeyframes(
    const std::filesystem::path& movieFile, Size, const ContentAwareZoomConfig& config, double sampleRate)
{
    // The arguments are copied into the task, so the caller's path and config need not outlive
    // this call.
    return QtConcurrent::run(zoomTrack, movieFile, config.zoomLevel, sampleRate);
}
