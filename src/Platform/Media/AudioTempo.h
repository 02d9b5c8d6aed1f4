#pragma once

#include "Platform/Media/MediaError.h"
#include "Platform/Media/MediaReader.h"
#include "Support/Result.h"

#include <memory>
#include <span>
#include <vector>

// Plays interleaved float audio faster or slower without changing its pitch: a chain of
// libavfilter atempo steps, each within 0.5 … 2, whose product is the speed. Samples go in
// with push() in order and come out of pull() as the filters give them; finish() ends the
// input so that pull() hands out the rest. n frames in give about n / speed frames out.
// Not thread-safe.
class AudioTempo {
public:
    // Fails for a speed that is not a positive finite number or a format below 1.
    static Result<std::unique_ptr<AudioTempo>, MediaError> create(double speed, AudioOutput format);
    ~AudioTempo();
    AudioTempo(const AudioTempo&) = delete;
    AudioTempo& operator=(const AudioTempo&) = delete;

    // Whole frames only: samples.size() is a multiple of the channel count.
    Result<void, MediaError> push(std::span<const float> interleaved);
    Result<void, MediaError> finish();
    // Everything the filters have produced since the last call; empty when they hold it back.
    Result<std::vector<float>, MediaError> pull();

private:
    AudioTempo();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The atempo factors whose product is `speed`, each within 0.5 … 2.
std::vector<double> atempoChain(double speed);
