#pragma once

#include "Platform/Media/MediaError.h"
#include "Platform/Media/MediaReader.h"
#include "Support/Result.h"

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One input of a mix: an audio track of a file and its gain over time.
struct AudioMixTrack {
    std::filesystem::path file;
    int audioTrack = 0;   // ordinal among the file's audio tracks, as MediaReader::selectAudioTrack counts them
    // The linear gain at a time of the file, in seconds. Called for every sample frame, with
    // times that never decrease. Unset: 1, the track as recorded.
    std::function<float(double seconds)> gain;
    // Where the track lies on the mix's clock: its own time t plays at t + shift (a sound
    // laid under a movie at another place). The gain is asked at times of the mix.
    double shift = 0;
};

// A stream of sound a player plays: the next stretch of 1 to `maxFrames` frames, interleaved
// float in the format it was made for, each starting where the previous one ended;
// std::nullopt at its end.
class SoundSource {
public:
    virtual ~SoundSource() = default;
    virtual Result<std::optional<AudioChunk>, MediaError> read(std::size_t maxFrames) = 0;
};

// Adds a track's scaled sample into a mix: one that is not a number or past a float's
// range (a gain no door should let through, a broken file) adds nothing, so the other
// tracks stay heard.
inline void addAudible(float& sum, float value)
{
    if (std::isfinite(value))
        sum += value;
}

// Every audio track of `file`, in the file's order, as inputs at unity gain. Fails, naming
// the file, when it cannot be opened or has no audio track.
Result<std::vector<AudioMixTrack>, MediaError> everyAudioTrack(const std::filesystem::path& file);

// Sums audio tracks, of one file or of several, into one stream of interleaved float
// samples at the chosen rate and channel count. Every track is decoded by a MediaReader of
// its own; its chunks are placed by their timestamps (a hole in a track is silence, an
// overlap is cut), scaled by the track's gain at their time (one that is not finite counts
// as silence) and added with addAudible(); a sum past a float's range is silence, so no
// sample of the mix is ever infinite or not a number. The files share one clock: the mix
// starts at `start` seconds of every file (before 0: with the silence before them) and
// runs on from there without gaps.
//
// The mix goes on while any track has samples; a track that ends early is silent from
// there on. A read or decode error of any track is returned as the MediaReader gave it,
// and the mixer is then spent.
//
// Not thread-safe: one thread uses a mixer at a time.
class AudioTrackMixer : public SoundSource {
public:
    // Opens and positions every track. Fails, naming the file, when a file cannot be opened,
    // lacks the audio track or cannot be decoded at the chosen format. No track at all gives
    // a mixer that has ended from the start.
    static Result<std::unique_ptr<AudioTrackMixer>, MediaError> open(std::vector<AudioMixTrack> tracks,
                                                                   AudioOutput format, double start);
    // The same from time zero over readers already open, each on its selected audio track at
    // unity gain: for a file that can be read only once, such as a pipe.
    static Result<std::unique_ptr<AudioTrackMixer>, MediaError> open(std::vector<std::unique_ptr<MediaReader>> readers,
                                                                   AudioOutput format);
    ~AudioTrackMixer() override;
    AudioTrackMixer(const AudioTrackMixer&) = delete;
    AudioTrackMixer& operator=(const AudioTrackMixer&) = delete;

    // The next stretch of the mix, 1 to `maxFrames` frames long, starting where the
    // previous one ended; its time is in seconds of the files. std::nullopt once every
    // track has ended.
    Result<std::optional<AudioChunk>, MediaError> read(std::size_t maxFrames = 4096) override;

private:
    AudioTrackMixer();
    Result<void, MediaError> add(std::unique_ptr<MediaReader> reader, std::function<float(double)> gain, double start,
                                 double shift = 0);
    struct Input;
    std::vector<Input> inputs_;
    AudioOutput format_;
    std::int64_t position_ = 0;   // frames from time zero of the files
};
