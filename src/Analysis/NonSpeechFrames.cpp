/*
 * Tells which 10 ms frames of a recording hold silence or a long steady tone. Samples are fed in
 * chunks of any size and cut into overlapping windows, each judged quiet, tonal or neither from
 * its energy and spectrum. Finishing turns these verdicts into one flag per frame and empties the
 * object for the next recording; the flags are then looked up by time range. The windows share one
 * spectrum buffer, so an object serves one thread at a time.
 */
#include "Analysis/NonSpeechFrames.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

constexpr std::size_t kHop = 160;           // 10 ms
constexpr std::size_t kWindow = 512;        // 32 ms, about the recogniser's own 25.6 ms
constexpr float kQuietLevel = 1e-7f;        // mean square, about -70 dBFS
// A Hann-windowed sine keeps all but a trace of its energy within two bins of its peak; a
// voice spreads over its harmonics, though a synthetic one holds a steady pitch for up to
// a quarter of a second.
constexpr std::size_t kPeakHalfWidth = 2;
constexpr float kTonalShare = 0.9f;
// In frames of 10 ms, so half a second: beyond the quarter second that a synthetic voice may hold
// its pitch.
constexpr std::size_t kSteadyToneFrames = 50;

// In-place radix-2 transform of a power-of-two length; `twiddles` holds e^(-2πik/n) for k < n/2.
void transform(std::vector<std::complex<float>>& values, const std::vector<std::complex<float>>& twiddles)
{
    const std::size_t n = values.size();
    // Puts the values in bit-reversed order, `j` being `i` with its bits mirrored: for n = 8, 1
    // trades places with 4. The test i < j keeps a pair from being swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(values[i], values[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        // One table serves each stage: for n = 512 the first stage steps by 256 and the last by 1.
        const std::size_t step = n / length;
        for (std::size_t start = 0; start < n; start += length)
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<float> even = values[start + k];
                const std::complex<float> odd = values[start + k + length / 2] * twiddles[k * step];
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
            }
    }
}

}  // namespace

NonSpeechFrames::NonSpeechFrames() : hann_(kWindow), spectrum_(kWindow), twiddles_(kWindow / 2)
{
    for (std::size_t i = 0; i < kWindow; ++i)
        hann_[i] = 0.5f - 0.5f * std::cos(2 * std::numbers::pi_v<float> * static_cast<float>(i) / (kWindow - 1));
    for (std::size_t k = 0; k < kWindow / 2; ++k)
        twiddles_[k] = std::polar(1.0f, -2 * std::numbers::pi_v<float> * static_cast<float>(k) / kWindow);
}

void NonSpeechFrames::feed(std::span<const float> samples)
{
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    std::size_t offset = 0;
    // 1000 samples give windows at 0, 160, 320 and 480; the 360 samples from 640 on stay for the
    // next call, so chunk borders do not affect the frames.
    while (pending_.size() - offset >= kWindow) {
        frames_.push_back(analyse(std::span<const float>(pending_).subspan(offset, kWindow)));
        offset += kHop;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(offset));
}

NonSpeechFrames::Frame NonSpeechFrames::analyse(std::span<const float> window)
{
    Frame frame;
    float energy = 0;
    for (std::size_t i = 0; i < kWindow; ++i) {
        energy += window[i] * window[i];
        spectrum_[i] = window[i] * hann_[i];
    }
    // Judged on the samples before the Hann window is applied; a quiet frame skips the transform.
    if (energy / kWindow < kQuietLevel) {
        frame.quiet = true;
        return frame;
    }
    transform(spectrum_, twiddles_);
    // Bin 0 (the offset) left out.
    float total = 0;
    std::size_t peak = 1;
    for (std::size_t k = 1; k < kWindow / 2; ++k) {
        total += std::norm(spectrum_[k]);
        if (std::norm(spectrum_[k]) > std::norm(spectrum_[peak]))
            peak = k;
    }
    float aroundPeak = 0;
    // The inner min keeps the unsigned subtraction from wrapping: a peak at bin 1 sums bins 1 to
    // 3.
    for (std::size_t k = std::max<std::size_t>(peak - std::min(peak, kPeakHalfWidth), 1);
         k <= std::min(peak + kPeakHalfWidth, kWindow / 2 - 1); ++k)
        aroundPeak += std::norm(spectrum_[k]);
    // Without the test for a total above 0, an empty spectrum would pass as tonal, since 0 >= 0.
    frame.tonal = total > 0 && aroundPeak >= kTonalShare * total;
    frame.peakBin = peak;
    return frame;
}

std::vector<bool> NonSpeechFrames::finish()
{
    std::vector<bool> withoutSpeech(frames_.size());
    // `a` is the first frame of the run, so a glide through bins 10, 11, 12 ends the run at 12.
    const auto sameTone = [](const Frame& a, const Frame& b) {
        return b.tonal && b.peakBin + 1 >= a.peakBin && b.peakBin <= a.peakBin + 1;
    };
    for (std::size_t i = 0; i < frames_.size();) {
        if (!frames_[i].tonal) {
            withoutSpeech[i] = frames_[i].quiet;
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < frames_.size() && sameTone(frames_[i], frames_[end]))
            ++end;
        // A shorter tonal run keeps its false flags and so counts as possible speech.
        if (end - i >= kSteadyToneFrames)
            std::fill(withoutSpeech.begin() + static_cast<std::ptrdiff_t>(i),
                      withoutSpeech.begin() + static_cast<std::ptrdiff_t>(end), true);
        i = end;
    }
    pending_.clear();
    frames_.clear();
    return withoutSpeech;
}

// True when more than half of the range is flagged: a word of 10 frames needs 6. A range covers at
// least one frame, and frames past the end count as unflagged, which favours keeping the word.
bool NonSpeechFrames::mostlyWithoutSpeech(const std::vector<bool>& frames, double start, double duration)
{
    const auto first = static_cast<std::ptrdiff_t>(std::llround(std::max(start, 0.0) / frameSeconds));
    const auto count = std::max<std::ptrdiff_t>(std::llround(duration / frameSeconds), 1);
    std::ptrdiff_t without = 0;
    for (std::ptrdiff_t i = first; i < first + count; ++i)
        if (i < static_cast<std::ptrdiff_t>(frames.size()) && frames[static_cast<std::size_t>(i)])
            ++without;
    return 2 * without > count;
}
