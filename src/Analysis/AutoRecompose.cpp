/*
 * Builds the moving crop window that fits a recording to another aspect ratio. recompose does the
 * work in a pool job: it opens the movie, picks sample times over its length, finds a wanted
 * centre for each time by the chosen strategy, smooths the centres with a spring and turns them
 * into keyframes. The stages pass plain sample vectors on and share no state. Samples must be in
 * time order, because the spring steps from each one to the next.
 */
#include "Analysis/AutoRecompose.h"

#include "Platform/Media/MediaReader.h"
#include "Platform/Vision/FaceDetector.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSamplesPerSecond = 2;
constexpr double kSpringFrequency = 12;
// Face detection sees frames at most this wide; the cascade finds nothing smaller anyway.
constexpr int kFaceFrameWidth = 640;

// Cursor position at time t, linear between the two samples around it and held at the first or
// last one outside the track. The cursor must be non-empty and in time order. Samples with x 100
// at 1 s and 200 at 3 s give 125 at 1.5 s.
NormalizedPoint cursorAt(const std::vector<CursorSample>& cursor, double t)
{
    const auto& first = cursor.front();
    const auto& last = cursor.back();
    if (t <= first.time.seconds)
        return {first.x, first.y};
    if (t >= last.time.seconds)
        return {last.x, last.y};
    // The search keeps cursor[lo] at or before t and cursor[hi] after it, which the two checks
    // above make true at the start. It ends when the two are neighbours.
    std::size_t lo = 0;
    std::size_t hi = cursor.size() - 1;
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (cursor[mid].time.seconds <= t)
            lo = mid;
        else
            hi = mid;
    }
    const auto& a = cursor[lo];
    const auto& b = cursor[hi];
    const double span = b.time.seconds - a.time.seconds;
    if (span == 0)
        return {a.x, a.y};
    const double f = (t - a.time.seconds) / span;
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
}

// Gives exactly one sample per time. The frame's centre stands in when there is no video track, no
// detector, no decoded frame or no face, so a failure here never fails the run.
std::vector<AutoRecompose::Sample> sampleFaces(MediaReader& reader, const std::vector<double>& times)
{
    std::vector<AutoRecompose::Sample> samples;
    auto detector = FaceDetector::create();
    const MediaTrackInfo* video = reader.videoTrack();
    const bool canDecode = video && reader.setVideoOutput({fittedSize(video->uprightSize(), QSize(kFaceFrameWidth, 0)),
                                                           FrameOrientation::upright});
    for (double t : times) {
        AutoRecompose::Sample sample{t, 0.5, 0.5};
        auto frame = canDecode ? reader.videoFrameAt(MediaTimestamp::fromSeconds(t))
                               : Result<std::optional<VideoFrame>, MediaError>(std::nullopt);
        if (detector && frame && *frame) {
            if (auto faces = (*detector)->detectFaces((*frame)->image); faces && !faces->empty()) {
                // The largest face; the first among equals.
                const QRectF* largest = &faces->front();
                for (const QRectF& face : *faces)
                    if (face.width() * face.height() > largest->width() * largest->height())
                        largest = &face;
                // Taken over unscaled, so the detector's rectangles have to be in unit coordinates
                // like the sample.
                sample.x = largest->center().x();
                sample.y = largest->center().y();
            }
        }
        samples.push_back(sample);
    }
    return samples;
}

// The window's near edge along one axis for a wanted centre. With an extent of 0.5, a centre of
// 0.9 wants 0.65 and gets 0.5, while 0.1 wants -0.15 and gets 0. A NaN centre passes through min
// and max, hence the last check.
double placed(double centre, double extent)
{
    double corner = std::min(centre - extent / 2, 1 - extent);
    corner = std::max(corner, 0.0);
    return std::isnan(corner) ? 0.0 : corner;
}

} // namespace

// One side always spans the whole frame and the other shrinks. A 1920 × 1080 source cut to a
// square gives 0.5625 × 1, which is 1080 pixels each way.
Size AutoRecompose::windowSize(Size sourceSize, double targetAspect)
{
    const double sourceAspect = sourceSize.width / sourceSize.height;
    if (sourceAspect > targetAspect)
        return {targetAspect / sourceAspect, 1};
    return {1, sourceAspect / targetAspect};
}

std::vector<double> AutoRecompose::sampleTimes(double duration)
{
    // The end itself gets no sample: 1.2 s gives 0, 0.5 and 1, and exactly 1 s gives 0 and 0.5.
    const auto count = std::max<long long>(static_cast<long long>(std::ceil(kSamplesPerSecond * duration)), 1);
    std::vector<double> times;
    times.reserve(std::size_t(count));
    for (long long i = 0; i < count; ++i)
        times.push_back(std::min(double(i) / kSamplesPerSecond, duration));
    return times;
}

std::vector<AutoRecompose::Sample> AutoRecompose::sampleFollowCursor(const std::vector<CursorSample>& cursor,
                                                                     Size sourceSize, const std::vector<double>& times)
{
    // cursorAt reads the first and last sample, so an empty cursor must not reach it.
    if (cursor.empty())
        return sampleCenterWeighted(times);
    std::vector<Sample> samples;
    samples.reserve(times.size());
    for (double t : times) {
        const NormalizedPoint p = cursorAt(cursor, t);
        // Kept within 0.225...0.775 so the window never hugs an edge.
        samples.push_back({t, 0.225 + 0.55 * p.x / sourceSize.width, 0.225 + 0.55 * p.y / sourceSize.height});
    }
    return samples;
}

// The centre swings sideways between 0.47 and 0.53, once in about 21 seconds, and its height stays
// fixed.
std::vector<AutoRecompose::Sample> AutoRecompose::sampleCenterWeighted(const std::vector<double>& times)
{
    std::vector<Sample> samples;
    samples.reserve(times.size());
    for (double t : times)
        samples.push_back({t, 0.5 + 0.03 * std::sin(0.3 * t), 0.5});
    return samples;
}

// Starts at rest on the first sample, which stays unchanged, and pulls the position towards each
// later one. At 0.5 s steps d is 49, so a jump from 0 to 1 first reaches 36 / 49, about 0.73.
std::vector<AutoRecompose::Sample> AutoRecompose::springSmooth(std::vector<Sample> samples)
{
    if (samples.size() < 2)
        return samples;
    constexpr double w = kSpringFrequency;
    double x = samples[0].x, y = samples[0].y;
    double vx = 0, vy = 0;
    for (std::size_t k = 1; k < samples.size(); ++k) {
        // Samples at equal or falling times still get a small positive step.
        const double dt = std::max(samples[k].time - samples[k - 1].time, 0.0001);
        const double d = 1 + 2 * w * dt + w * w * dt * dt;
        auto step = [&](double target, double& position, double& velocity) {
            // Held back in a local because the velocity below still needs the old position.
            const double next = (target * w * w * dt * dt + velocity * dt + position * (1 + 2 * w * dt)) / d;
            velocity = (velocity + (target - position) * w * w * dt) / d;
            position = next;
        };
        step(samples[k].x, x, vx);
        step(samples[k].y, y, vy);
        samples[k].x = x;
        samples[k].y = y;
    }
    return samples;
}

KeyframeTrack<NormalizedRect> AutoRecompose::keyframes(const std::vector<Sample>& samples, Size window)
{
    KeyframeTrack<NormalizedRect> track;
    for (const Sample& s : samples)
        track.insert({ProjectTime{s.time},
                      NormalizedRect{placed(s.x, window.width), placed(s.y, window.height), window.width, window.height},
                      EasingCurve::cinematic});
    return track;
}

QFuture<Result<KeyframeTrack<NormalizedRect>, VideoAnalysisError>> AutoRecompose::recompose(
    const std::filesystem::path& source, double targetAspect, std::optional<CursorTrack> cursorTrack,
    Size sourceSize, Strategy strategy)
{
    // The job owns copies of its inputs and calls only static members, so it needs neither the
    // caller's arguments nor this object while it runs.
    return QtConcurrent::run([=, cursor = cursorTrack ? std::move(cursorTrack->samples) : std::vector<CursorSample>{}]() -> Result<KeyframeTrack<NormalizedRect>, VideoAnalysisError> {
        auto video = openVideoForAnalysis(source);
        if (!video)
            return fail(video.error());
        const double duration = video->durationSeconds;
        if (!(duration > 0))
            return KeyframeTrack<NormalizedRect>{};
        const std::vector<double> times = sampleTimes(duration);
        std::vector<Sample> samples;
        switch (strategy) {
        case Strategy::followCursor:
            samples = sampleFollowCursor(cursor, sourceSize, times);
            break;
        case Strategy::centerWeighted:
            samples = sampleCenterWeighted(times);
            break;
        case Strategy::faceTracking:
            samples = sampleFaces(*video->reader, times);
            break;
        }
        // Smoothing comes before placement, so the clamp to the frame acts on the final centres.
        return keyframes(springSmooth(std::move(samples)), windowSize(sourceSize, targetAspect));
    });
}
