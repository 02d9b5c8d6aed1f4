#pragma once

#include <cstdint>
#include <deque>
#include <vector>

// Keeps interleaved float samples at or under a ceiling: a look-ahead peak limiter, the
// channels linked. The gain falls before a peak arrives (never after it), so no sample
// leaves past the ceiling, however large; it comes back smoothly once the peaks are gone.
// A sample that is not a number or infinite is taken as silence. Below the ceiling the
// samples pass unchanged, bit for bit.
//
// The look-ahead delays the sound: the first latency() frames out are silence, and the
// last latency() frames in come out only once that much more (silence, say) follows.
class PeakLimiter {
public:
    static constexpr double kCeilingDbfs = -1.0;
    // 5 ms at 48 kHz: long enough for a ramp that does not click, short enough to keep a
    // drum's attack.
    static constexpr int kLookAheadFrames = 240;

    // `ceilingDbfs` lower than −1 leaves room for what a lossy encoder adds to the peaks.
    PeakLimiter(int channels, int sampleRate, double ceilingDbfs = kCeilingDbfs);

    // The ceiling as a linear sample value: −1 dBFS, or `dbfs`.
    static float ceiling(double dbfs = kCeilingDbfs);
    int latency() const { return kLookAheadFrames; }

    // Takes whole frames from `samples` and puts as many out in their place, latency()
    // frames behind.
    void process(std::vector<float>& samples);

private:
    int channels_;
    float ceiling_;
    double releasePerFrame_;   // how far the held gain climbs back toward 1 per frame
    // The look-ahead line: the frames not out yet, oldest at delayedAt_.
    std::vector<float> delayed_;
    std::size_t delayedAt_ = 0;
    std::vector<double> needs_;   // the gain each frame in the line needs, beside it
    std::int64_t in_ = 0;         // frames taken so far
    // The smallest gain a frame needs among the newest kLookAheadFrames + 1, by frame (a
    // rising run of minima).
    std::deque<std::pair<std::int64_t, float>> minima_;
    double held_ = 1;             // the minimum, with the release applied
    // The held gains of the last kLookAheadFrames frames, averaged into the gain applied;
    // `belowOne_` counts those under 1 so that the average is exactly 1 without any.
    std::vector<double> smoothing_;
    std::size_t smoothingAt_ = 0;
    double smoothingSum_;
    int belowOne_ = 0;
};
