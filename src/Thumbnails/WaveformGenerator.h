#pragma once

#include "Platform/Media/MediaError.h"
#include "Support/Result.h"

#include <QColor>
#include <QFuture>
#include <QImage>
#include <QSizeF>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

// One peak per bucket over a stream of samples whose count is known up front. Bucket i
// holds samples [floor(i n / b), floor((i + 1) n / b)), so every sample, the tail included,
// lands in a bucket; with fewer samples than buckets each of the first n buckets holds one.
// Samples past the expected count go to the last bucket they reach.
class PeakBuckets {
public:
    PeakBuckets(std::int64_t expectedSamples, int bucketCount);
    void add(std::span<const float> samples);
    // The largest magnitude in each bucket; empty without buckets or samples.
    std::vector<float> peaks() const;

private:
    std::int64_t endOf(std::size_t bucket) const;
    void advanceTo(std::int64_t position);
    std::int64_t expected_;
    std::int64_t position_ = 0;
    std::int64_t bucketEnd_ = 0;
    std::size_t bucket_ = 0;
    std::vector<float> peaks_;
};

// The waveform image of a clip bar: a mirrored envelope of the loudness, as a PNG file
// reused while it is not older than its source.
namespace WaveformGenerator {

inline constexpr int renderHeight = 96;

// True when the image file exists and is not older than the source.
bool isCacheFresh(const std::filesystem::path& source, const std::filesystem::path& destination);

// The peaks of the first audio track mixed down to mono, scaled so the loudest sample is 1
// (unless it is 0.0001 or quieter). Decodes in chunks into the buckets, never holding the
// track. An empty list without an audio track or when decoding fails part-way; the error
// when the file cannot be opened. Runs on the background pool.
QFuture<Result<std::vector<float>, MediaError>> peaks(const std::filesystem::path& source, int bucketCount);

// The same, on the calling thread.
Result<std::vector<float>, MediaError> readPeaks(const std::filesystem::path& source, int bucketCount);
// The peaks of the part from `from` to `to` seconds only, decoding no more than that part, in
// the buckets of the whole length (which must be known): the part's buckets scaled so its
// loudest sample is 1, the others 0. Empty as readPeaks, and for a part outside the sound.
Result<std::vector<float>, MediaError> readPeaksBetween(const std::filesystem::path& source, int bucketCount,
                                                        double from, double to);
// The same, as the samples' magnitudes: parts read one after another can then be put
// together and scaled at once (scaledToLoudest).
Result<std::vector<float>, MediaError> readUnscaledPeaksBetween(const std::filesystem::path& source, int bucketCount,
                                                                double from, double to);
// The peaks scaled so the loudest is 1, as readPeaks scales them.
std::vector<float> scaledToLoudest(std::vector<float> peaks);

// The largest magnitude in each of `bucketCount` buckets of `samples` (see PeakBuckets).
std::vector<float> peaks(std::span<const float> samples, int bucketCount);

// The envelope drawn in `tint`, fading from 92 % opaque at the top to 30 % at the bottom,
// on a transparent RGBA image (premultiplied); std::nullopt for no peaks or an empty size.
std::optional<QImage> renderWaveform(const std::vector<float>& peaks, QSizeF size, const QColor& tint);

// isCacheFresh, else peaks (at least 8 buckets), one pixel per peak by renderHeight, written
// as PNG with missing parent folders created. The destination, or std::nullopt on any
// failure. Runs on the background pool.
QFuture<std::optional<std::filesystem::path>> generate(const std::filesystem::path& from,
                                                       const std::filesystem::path& into, int bucketCount,
                                                       const QColor& tint);

} // namespace WaveformGenerator
