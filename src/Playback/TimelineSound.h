#pragma once

#include "Document/Clip.h"
#include "Document/Timeline.h"
#include "Effects/PeakLimiter.h"
#include "Playback/ClipAudio.h"
#include "Playback/ExporterError.h"
#include "Playback/RecordingFacts.h"
#include "Support/Result.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A clip's media path as a file inside the project's bundle; nothing for none.
using MediaResolver = std::function<std::optional<std::filesystem::path>(const std::optional<std::string>& relativePath)>;
// Whether a clip's sound is heard: false for a clip on a muted row.
using ClipHeard = std::function<bool(const Clip& clip)>;

// The part of an audio-only clip's file that plays: from max(sourceIn, 0) to
// min(sourceOut, the file's length); nothing when that is empty.
struct AudioOnlyRange {
    double start = 0;
    double length = 0;
    friend bool operator==(const AudioOnlyRange&, const AudioOnlyRange&) = default;
};
std::optional<AudioOnlyRange> audioOnlyRange(const Clip& clip, double fileSeconds);

// A recording's mix sources (prepareRecordingMix) for the switches of an Audio tab: the
// export makes them, the preview takes those it has made. The volumes play no part.
using MixSourcesOf = std::function<Result<std::shared_ptr<const RecordingMixSources>, ExporterError>(
    const std::filesystem::path& recording, const AudioConfig& audio, const std::function<bool()>& isCancelled)>;

// The sound of a timeline, as one track.
// Every clip plays at its timelineStart, which is its place in the output.
struct TimelineSoundRequest {
    std::vector<Clip> videoClips;         // clips with a picture, by start
    std::vector<double> segmentSeconds;   // how long each one's sound plays
    std::vector<Clip> soundClips;         // audio-only clips
    MediaResolver resolveMedia;
    ClipHeard heard;
    bool includeAudio = true;             // decides whether a clip's own sound is mixed or copied
    MixSourcesOf mixSources{};            // unset: prepareRecordingMix, once per recording and switches
    double ceilingDbfs = PeakLimiter::kCeilingDbfs;   // where the limiter holds the sum
    // By video clip, where its recording was opened before (its picture's reader): what it
    // told then, so that the sound does not open the recording again to ask.
    std::vector<std::optional<RecordingFacts>> videoClipFacts{};
    // The output's length; it is never shorter than the video clips' sound.
    double lengthSeconds = 0;
};

// The ceiling of a mix a lossy encoder (AAC) takes: the decoded file's peaks overshoot what
// the encoder was given by some tenths of a decibel, so it is given a decibel of room and
// the file stays under −1 dBFS.
constexpr double kLossySoundCeilingDbfs = PeakLimiter::kCeilingDbfs - 1.0;

// The request for the sound of `timeline` as it plays, as long as the time map: every clip
// with a picture whole, whether its picture is seen or covered, its audio-only clips by
// start, every clip heard unless its row is muted.
TimelineSoundRequest timelineSoundRequest(const Timeline& timeline, MediaResolver resolveMedia);

// The timeline's sound, made a block at a time from any time on, the same samples whatever
// the time it starts at: each heard video clip's own sound as its audio settings make it,
// from its start for its segment's length, and each heard sound clip at its start, from
// its in to its out point (limited to its file), every audio track of its file at its
// volume (AudioConfig::systemAudioVolume) and at its speed or through its ramp with the
// pitch kept; with ducking on, a sound clip dips under the speech of the heard video
// clips' microphones. Sound clips without a readable file, an audio track or a positive
// range add nothing. The sum goes through a PeakLimiter, so that no sample passes −1 dBFS
// (the request's ceiling). It is as long as the request's length: sound past it is not
// heard, and where no clip sounds it is silent.
class TimelineSound {
public:
    static constexpr int kSampleRate = ClipAudio::kSampleRate;
    static constexpr int kChannels = ClipAudio::kChannels;

    // From `startSeconds` of the output on. `isCancelled` is read between steps: then the
    // error is cancelled. Sounds are opened (their slow part made) as the mix reaches them.
    static Result<std::unique_ptr<TimelineSound>, ExporterError> open(TimelineSoundRequest request, double startSeconds,
                                                                      std::function<bool()> isCancelled);
    ~TimelineSound();
    TimelineSound(const TimelineSound&) = delete;
    TimelineSound& operator=(const TimelineSound&) = delete;

    // The next 1 … maxFrames frames, interleaved float at kSampleRate; std::nullopt at the end.
    Result<std::optional<std::vector<float>>, ExporterError> read(std::int64_t maxFrames);
    // Seconds of the output where the next read begins.
    double position() const;
    // Seconds of the whole output.
    double length() const;
    // Some clip has added sound so far.
    bool heard() const { return heard_; }

private:
    struct Placed;
    TimelineSound();
    Result<void, ExporterError> mixInto(std::vector<float>& mix, std::int64_t at, std::int64_t frames);

    TimelineSoundRequest request_;
    std::function<bool()> isCancelled_;
    std::vector<std::unique_ptr<Placed>> sounds_;   // by start
    std::unique_ptr<PeakLimiter> limiter_;
    std::int64_t total_ = 0;      // frames of the output
    std::int64_t mixedTo_ = 0;    // the next frame to mix, a limiter's latency ahead of position
    std::int64_t position_ = 0;
    bool heard_ = false;
};

// Mixes the timeline's sound from its start into `output` (float 48 kHz stereo, as long as
// the output). True when something was heard; false when no clip added sound (the file
// then holds silence).
Result<bool, ExporterError> mixTimelineSound(const TimelineSoundRequest& request, const std::filesystem::path& output,
                                            const std::function<bool()>& isCancelled);
