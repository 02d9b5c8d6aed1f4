/*
 * Samples a movie at a fixed rate, shrinks each frame to a thumbnail and reports the times where a
 * thumbnail differs enough from the last one decoded. detect() hands findChanges() to a pool
 * thread, which opens the movie, asks the reader for tiny upright frames and walks them in time
 * order. The static functions hold the arithmetic, so the loop carries only the previous thumbnail
 * from step to step.
 */
#include "Analysis/SceneChangeDetector.h"

#include "Platform/Media/MediaReader.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using Changes = std::vector<SceneChangeDetector::SceneChange>;

Result<Changes, VideoAnalysisError> findChanges(const std::filesystem::path& movieFile, double sensitivity,
                                                double sampleRate)
{
    auto video = openVideoForAnalysis(movieFile);
    if (!video)
        return fail(video.error());
    const double duration = video->durationSeconds;
    MediaReader& reader = *video->reader;
    const MediaTrackInfo* track = reader.videoTrack();
    if (!(duration > 0) || !track)
        return Changes{};
    // Decoded straight to the signature size: a tenth of the frame fitted in 320 × 180.
    const QSize fitted = fittedSize(track->uprightSize(), QSize(320, 180));
    // The casts round down: a fitted 320 × 180 gives 32 × 18, while a strip fitted to 320 × 8
    // gives 32 × 0, which counts as empty and yields no changes.
    const QSize signatureSize(int(fitted.width() * 0.1), int(fitted.height() * 0.1));
    if (signatureSize.isEmpty() || !reader.setVideoOutput({signatureSize, FrameOrientation::upright}))
        return Changes{};

    const double limit = SceneChangeDetector::threshold(sensitivity);
    Changes changes;
    QImage previous;
    // Rounded down, so 10.3 s at 2 frames a second gives 20 samples, the last at 9.5 s.
    const auto frameCount = static_cast<long long>(duration * sampleRate);
    for (long long i = 0; i < frameCount; ++i) {
        const double t = double(i) / sampleRate;
        auto frame = reader.videoFrameAt(MediaTimestamp::fromSeconds(t));
        // A frame that cannot be had is skipped and `previous` stays, so the next good frame is
        // compared across the gap.
        if (!frame || !*frame)
            continue;
        QImage signature = std::move((*frame)->image);
        if (!previous.isNull() && previous.size() == signature.size()) {
            const double difference = SceneChangeDetector::difference(previous, signature);
            if (difference > limit)
                changes.push_back({ProjectTime{t}, SceneChangeDetector::confidence(difference)});
        }
        previous = std::move(signature);
    }
    return changes;
}

} // namespace

double SceneChangeDetector::threshold(double sensitivity)
{
    // Sensitivity 0 gives 0.15, 0.5 gives 0.09 and 1 gives 0.03.
    return 0.15 - 0.12 * sensitivity;
}

double SceneChangeDetector::confidence(double difference)
{
    return std::min(difference / 0.3, 1.0);
}

double SceneChangeDetector::difference(const QImage& a, const QImage& b)
{
    // Four bytes a pixel in a known layout, which the casts to QRgb below depend on.
    const QImage first = a.convertToFormat(QImage::Format_RGB32);
    const QImage second = b.convertToFormat(QImage::Format_RGB32);
    double total = 0;
    for (int y = 0; y < first.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(first.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(second.constScanLine(y));
        for (int x = 0; x < first.width(); ++x)
            total += double(std::abs(qRed(p[x]) - qRed(q[x])) + std::abs(qGreen(p[x]) - qGreen(q[x]))
                            + std::abs(qBlue(p[x]) - qBlue(q[x])))
                / (3 * 255.0);
    }
    const double pixels = double(first.width()) * first.height();
    return pixels > 0 ? total / pixels : 0;
}

QFuture<Result<std::vector<SceneChangeDetector::SceneChange>, VideoAnalysisError>> SceneChangeDetector::detect(
    const std::filesystem::path& movieFile, double sensitivity, double sampleRate)
{
    return QtConcurrent::run(findChanges, movieFile, sensitivity, sampleRate);
}
