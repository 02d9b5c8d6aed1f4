#include "Effects/PeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace {

// How long the gain takes to climb most of the way back after the last peak.
constexpr double kReleaseSeconds = 0.05;
// Closer to 1 than this (a thousandth of a decibel) the gain is 1 again.
constexpr double kUnityGap = 1e-4;
// The gain aims a hair under the ceiling, so that rounding the product to a float never
// lands past it.
constexpr double kCeilingMargin = 0.99999;

}   // namespace

PeakLimiter::PeakLimiter(int channels, int sampleRate, double ceilingDbfs)
    : channels_(std::max(channels, 1)),
      ceiling_(ceiling(ceilingDbfs)),
      releasePerFrame_(1 - std::exp(-1 / (kReleaseSeconds * std::max(sampleRate, 1)))),
      delayed_(static_cast<std::size_t>(kLookAheadFrames) * static_cast<std::size_t>(channels_), 0.0f),
      needs_(static_cast<std::size_t>(kLookAheadFrames), 1.0),
      smoothing_(static_cast<std::size_t>(kLookAheadFrames), 1.0),
      smoothingSum_(kLookAheadFrames)
{
}

float PeakLimiter::ceiling(double dbfs) { return static_cast<float>(std::pow(10.0, dbfs / 20)); }

void PeakLimiter::process(std::vector<float>& samples)
{
    const double target = static_cast<double>(ceiling_) * kCeilingMargin;
    const std::size_t channels = static_cast<std::size_t>(channels_);
    const std::size_t frames = samples.size() / channels;
    samples.resize(frames * channels);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        float* sample = samples.data() + frame * channels;
        float peak = 0;
        for (std::size_t c = 0; c < channels; ++c) {
            // A sample that is not a number or infinite has no level to bring down: silence.
            if (!std::isfinite(sample[c]))
                sample[c] = 0;
            peak = std::max(peak, std::abs(sample[c]));
        }
        // The gain this frame needs.
        const double needed = peak > target ? target / peak : 1.0;

        // The smallest need among this frame and the kLookAheadFrames before it: what the
        // frame leaving the line now must already have, so that the peak ahead of it stays
        // under the ceiling once the smoothing has spread the dip.
        while (!minima_.empty() && minima_.back().second >= needed)
            minima_.pop_back();
        minima_.emplace_back(in_, static_cast<float>(needed));
        while (minima_.front().first < in_ - kLookAheadFrames)
            minima_.pop_front();
        const double windowMinimum = std::min<double>(minima_.front().second, needed);
        held_ = std::min(windowMinimum, held_ + (1 - held_) * releasePerFrame_);
        // Only once no frame in the window needs less: a peak a hair over the ceiling is
        // still brought down.
        if (windowMinimum == 1 && 1 - held_ < kUnityGap)
            held_ = 1;

        // The average of the last kLookAheadFrames held gains: each of them is at most the
        // need of a peak up to kLookAheadFrames ahead, so the average is too.
        double& slot = smoothing_[smoothingAt_];
        belowOne_ -= slot < 1 ? 1 : 0;
        smoothingSum_ += held_ - slot;
        slot = held_;
        belowOne_ += slot < 1 ? 1 : 0;
        smoothingAt_ = (smoothingAt_ + 1) % smoothing_.size();
        if (belowOne_ == 0)
            smoothingSum_ = kLookAheadFrames;   // no drift once the dip has passed
        // The running sum drifts by its rounding, which matters against the tiny gains of
        // huge peaks: the gain never exceeds what the frame leaving now needs.
        double& leavingNeeds = needs_[delayedAt_];
        const float gain = belowOne_ == 0 ? 1.0f
                                          : static_cast<float>(std::min({smoothingSum_ / kLookAheadFrames, 1.0,
                                                                        leavingNeeds}));
        leavingNeeds = needed;

        float* line = delayed_.data() + delayedAt_ * channels;
        for (std::size_t c = 0; c < channels; ++c) {
            // Whatever the rounding of a gain near a float's smallest values, nothing leaves
            // past the ceiling.
            const float leaving = std::clamp(line[c] * gain, -ceiling_, ceiling_);
            line[c] = sample[c];
            sample[c] = leaving;
        }
        delayedAt_ = (delayedAt_ + 1) % static_cast<std::size_t>(kLookAheadFrames);
        ++in_;
    }
}
