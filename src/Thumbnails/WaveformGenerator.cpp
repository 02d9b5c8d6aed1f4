/*
 * Reduces a movie's sound to one peak per bucket and draws the peaks as a waveform picture. On the
 * background pool, generate returns a fresh picture as it is; otherwise peaksOf decodes chunk by
 * chunk into PeakBuckets, renderWaveform draws the result and writeStillImage saves it.
 * PeakBuckets keeps a running position, so samples must arrive in stream order and its bounds are
 * fixed at construction. Reading a part uses the same bucket layout but computes each sample's
 * bucket from its position. Scaling is a separate last step, so that parts can be joined first.
 */
#include "Thumbnails/WaveformGenerator.h"

#include "Platform/Media/MediaReader.h"
#include "Thumbnails/StillImageFile.h"
#include "Support/DeferredWork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

PeakBuckets::PeakBuckets(std::int64_t expectedSamples, int bucketCount)
    : expected_(std::max<std::int64_t>(expectedSamples, 0))
{
    // A count below 1 leaves peaks_ empty, which makes add do nothing. endOf reads the size of
    // peaks_, so bucketEnd_ can only be set after this.
    if (bucketCount >= 1)
        peaks_.assign(std::size_t(bucketCount), 0.0f);
    bucketEnd_ = endOf(0);
}

// The end is exclusive. Multiplying before dividing spreads the remainder: 10 samples in 4 buckets
// end at 2, 5, 7 and 10. With fewer samples than buckets, each bucket ends one sample after the
// one before.
std::int64_t PeakBuckets::endOf(std::size_t bucket) const
{
    const auto count = std::int64_t(peaks_.size());
    return expected_ >= count && count > 0 ? (std::int64_t(bucket) + 1) * expected_ / count
                                           : std::int64_t(bucket) + 1;
}

// Moves forward only and stops at the last bucket, so a position past the expected count never
// indexes beyond peaks_.
void PeakBuckets::advanceTo(std::int64_t position)
{
    while (position >= bucketEnd_ && bucket_ + 1 < peaks_.size())
        bucketEnd_ = endOf(++bucket_);
}

void PeakBuckets::add(std::span<const float> samples)
{
    if (peaks_.empty())
        return;
    std::size_t next = 0;
    while (next < samples.size()) {
        advanceTo(position_);
        // The last bucket takes whatever is left, however far the stream runs past the expected
        // count. For the others advanceTo has left position_ below bucketEnd_, so take is at least
        // 1 and the loop always moves on.
        const bool lastBucket = bucket_ + 1 == peaks_.size();
        const std::size_t take = lastBucket ? samples.size() - next
                                            : std::min<std::size_t>(samples.size() - next, bucketEnd_ - position_);
        float& peak = peaks_[bucket_];
        // std::max keeps its first argument when the comparison is false, so a NaN sample leaves
        // the peak unchanged.
        for (float sample : samples.subspan(next, take))
            peak = std::max(peak, std::abs(sample));
        next += take;
        position_ += std::int64_t(take);
    }
}

std::vector<float> PeakBuckets::peaks() const
{
    return position_ == 0 ? std::vector<float>{} : peaks_;
}

namespace {

// A read error ends the count like the end of the stream, and the frames so far stand. Counting
// uses the reader up, so peaksOf opens a new one for the second pass.
std::int64_t countSamples(MediaReader& reader)
{
    std::int64_t count = 0;
    while (auto chunk = reader.readAudio()) {
        DeferredWork::pauseWhileHeld();
        if (!*chunk)
            break;
        count += std::int64_t((*chunk)->frames());
    }
    return count;
}

void scaleToLoudest(std::vector<float>& peaks)
{
    const float loudest = peaks.empty() ? 0.0f : *std::max_element(peaks.begin(), peaks.end());
    // The threshold also keeps silence from dividing by zero. With a loudest peak of 0.25 the
    // scale is 4, so 0.1 becomes 0.4.
    if (loudest > 0.0001f) {
        const float scale = 1.0f / loudest;
        for (float& peak : peaks)
            peak *= scale;
    }
}

Result<std::vector<float>, MediaError> peaksOf(const fs::path& source, int bucketCount)
{
    auto reader = MediaReader::open(source);
    if (!reader)
        return fail(reader.error());
    const MediaTrackInfo* track = (*reader)->audioTrack();
    if (!track || track->sampleRate < 1)
        return std::vector<float>{};
    // Holds the sample rate by value, so the second pass does not need track once the reader it
    // came from is replaced.
    const AudioOutput mono{track->sampleRate, 1};
    if (auto set = (*reader)->setAudioOutput(mono); !set)
        return fail(set.error());

    // The bucket bounds come from the known duration, so samples go into their buckets as
    // they are decoded; only a file that does not state its duration is decoded twice.
    std::int64_t expected = 0;
    // 2.5 s at 48000 Hz gives 120000 expected samples. If the stream turns out shorter, the
    // buckets it does not reach stay 0.
    if (const auto duration = track->duration ? track->duration : (*reader)->duration())
        expected = std::llround(duration->seconds() * mono.sampleRate);
    if (expected <= 0) {
        expected = countSamples(**reader);
        reader = MediaReader::open(source);
        if (!reader)
            return fail(reader.error());
        if (auto set = (*reader)->setAudioOutput(mono); !set)
            return fail(set.error());
    }

    PeakBuckets buckets(expected, bucketCount);
    for (;;) {
        DeferredWork::pauseWhileHeld();   // a recording that began meanwhile goes first
        auto chunk = (*reader)->readAudio();
        if (!chunk)
            return std::vector<float>{};
        if (!*chunk)
            break;
        buckets.add((*chunk)->samples);
    }
    std::vector<float> peaks = buckets.peaks();
    scaleToLoudest(peaks);
    return peaks;
}

Result<std::vector<float>, MediaError> unscaledPeaksBetween(const fs::path& source, int bucketCount, double from, double to)
{
    auto reader = MediaReader::open(source);
    if (!reader)
        return fail(reader.error());
    const MediaTrackInfo* track = (*reader)->audioTrack();
    const auto duration = track ? (track->duration ? track->duration : (*reader)->duration()) : std::nullopt;
    if (!track || track->sampleRate < 1 || bucketCount < 1 || !duration || !(duration->seconds() > 0))
        return std::vector<float>{};
    const AudioOutput mono{track->sampleRate, 1};
    if (auto set = (*reader)->setAudioOutput(mono); !set)
        return fail(set.error());
    const std::int64_t expected = std::llround(duration->seconds() * mono.sampleRate);
    // Both ends are clamped into the sound, and `to` never falls before start, so a reversed or
    // outside part gives end == position and an empty list.
    const double start = std::clamp(from, 0.0, duration->seconds());
    const std::int64_t end = std::llround(std::clamp(to, start, duration->seconds()) * mono.sampleRate);
    // Counted on from the requested start rather than read from the chunks, so the placing of
    // samples relies on seekAudio delivering from that time.
    std::int64_t position = std::llround(start * mono.sampleRate);
    if (expected < 1 || !(end > position))
        return std::vector<float>{};
    if (auto sought = (*reader)->seekAudio(MediaTimestamp::fromSeconds(start)); !sought)
        return fail(sought.error());

    // The buckets of the whole length, as PeakBuckets lays them out.
    std::vector<float> peaks(std::size_t(bucketCount), 0.0f);
    const auto count = std::int64_t(bucketCount);
    while (position < end) {
        auto chunk = (*reader)->readAudio();
        if (!chunk)
            return std::vector<float>{};
        if (!*chunk)
            break;
        for (const float sample : (*chunk)->samples) {
            if (position >= end)
                break;
            // Bucket i holds samples floor(i n / b) up to floor((i + 1) n / b).
            std::int64_t bucket = expected < count ? position : position * count / expected;
            // The division can land one bucket early because the bounds are rounded down. With 10
            // samples in 4 buckets, position 2 gives 2 * 4 / 10 = 0, but bucket 0 ends at 2, so
            // the sample moves to bucket 1.
            if (expected >= count) {
                while (bucket + 1 < count && (bucket + 1) * expected / count <= position)
                    ++bucket;
                while (bucket > 0 && bucket * expected / count > position)
                    --bucket;
            }
            float& peak = peaks[std::size_t(std::clamp<std::int64_t>(bucket, 0, count - 1))];
            peak = std::max(peak, std::abs(sample));
            ++position;
        }
    }
    return peaks;
}

std::optional<fs::path> writeWaveform(const fs::path& from, const fs::path& into, int bucketCount,
                                      const QColor& tint)
{
    std::error_code error;
    if (!fs::exists(from, error))
        return std::nullopt;
    // Only file times are compared, so a picture in another tint or bucket count needs its own
    // destination.
    if (WaveformGenerator::isCacheFresh(from, into))
        return into;
    auto peaks = peaksOf(from, std::max(bucketCount, 8));
    if (!peaks || peaks->empty())
        return std::nullopt;
    const auto image = WaveformGenerator::renderWaveform(
        *peaks, QSizeF(double(peaks->size()), WaveformGenerator::renderHeight), tint);
    if (!image)
        return std::nullopt;
    // The error is not looked at here: without the folder, writeStillImage cannot open its file
    // and returns false.
    fs::create_directories(into.parent_path(), error);
    if (!writeStillImage(*image, into, "png"))
        return std::nullopt;
    return into;
}

} // namespace

namespace WaveformGenerator {

bool isCacheFresh(const fs::path& source, const fs::path& destination)
{
    std::error_code error;
    // Only a regular file is a picture of ours: anything else there (a FIFO) is made anew.
    if (!fs::is_regular_file(destination, error))
        return false;
    const auto imageTime = fs::last_write_time(destination, error);
    if (error)
        return false;
    const auto sourceTime = fs::last_write_time(source, error);
    if (error)
        return false;
    return imageTime >= sourceTime;
}

QFuture<Result<std::vector<float>, MediaError>> peaks(const fs::path& source, int bucketCount)
{
    return DeferredWork::run([source, bucketCount] { return peaksOf(source, bucketCount); });
}

Result<std::vector<float>, MediaError> readPeaks(const fs::path& source, int bucketCount)
{
    return peaksOf(source, bucketCount);
}

Result<std::vector<float>, MediaError> readPeaksBetween(const fs::path& source, int bucketCount, double from, double to)
{
    auto peaks = unscaledPeaksBetween(source, bucketCount, from, to);
    if (peaks)
        scaleToLoudest(*peaks);
    return peaks;
}

// Parts scaled one by one would lose their relation: loudest peaks of 0.2 and 0.8 would both
// become 1, while scaling them together gives 0.25 and 1.
Result<std::vector<float>, MediaError> readUnscaledPeaksBetween(const fs::path& source, int bucketCount, double from,
                                                                double to)
{
    return unscaledPeaksBetween(source, bucketCount, from, to);
}

std::vector<float> scaledToLoudest(std::vector<float> peaks)
{
    scaleToLoudest(peaks);
    return peaks;
}

std::vector<float> peaks(std::span<const float> samples, int bucketCount)
{
    PeakBuckets buckets(std::int64_t(samples.size()), bucketCount);
    buckets.add(samples);
    return buckets.peaks();
}

std::optional<QImage> renderWaveform(const std::vector<float>& peaks, QSizeF size, const QColor& tint)
{
    const double w = size.width();
    const double h = size.height();
    // Written as !(w > 0) so that NaN is refused too.
    if (peaks.empty() || !(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    QImage image(int(w), int(h), QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::transparent);

    const double mid = h / 2;
    // generate passes a width equal to the peak count, so step is 1 and the points fall on pixel
    // centres: 0.5, 1.5 and so on.
    const double step = std::max(w / double(peaks.size()), 1.0);
    auto x = [&](std::size_t i) { return step * 0.5 + step * double(i); };
    auto amplitude = [&](std::size_t i) {
        // std::clamp would let NaN through into the path, so it is drawn as silence.
        const float peak = std::isnan(peaks[i]) ? 0.0f : std::clamp(peaks[i], 0.0f, 1.0f);
        // Leaves a pixel free at either edge: at height 96 a peak of 1 reaches 47 from the middle,
        // from y = 1 to y = 95.
        return (mid - 1) * peak;
    };
    // Drawn as if the origin were at the bottom left: y up is h - y down.
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // One closed outline: along the upper edge from left to right, then back along the lower edge.
    // Where neighbouring peaks are 0 the edges coincide and nothing is filled.
    path.moveTo(0, h - mid);
    for (std::size_t i = 0; i < peaks.size(); ++i)
        path.lineTo(x(i), h - (mid + amplitude(i)));
    for (std::size_t i = peaks.size(); i-- > 0;)
        path.lineTo(x(i), h - (mid - amplitude(i)));
    path.closeSubpath();

    // The alpha of tint itself is replaced. The gradient spans the image height, not each peak, so
    // quiet parts stay near the middle opacity of about 0.61.
    QColor top = tint;
    top.setAlphaF(0.92f);
    QColor bottom = tint;
    bottom.setAlphaF(0.3f);
    QLinearGradient gradient(0, 0, 0, h);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, gradient);
    // The image is moved into the returned optional before the painter's destructor would run, so
    // painting has to end here.
    painter.end();
    return image;
}

QFuture<std::optional<fs::path>> generate(const fs::path& from, const fs::path& into, int bucketCount,
                                          const QColor& tint)
{
    // Captures copies, since the work may run after the caller's arguments are gone.
    return DeferredWork::run([from, into, bucketCount, tint] { return writeWaveform(from, into, bucketCount, tint); });
}

} // namespace WaveformGenerator
