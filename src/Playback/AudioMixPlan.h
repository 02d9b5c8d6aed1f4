#pragma once

#include "Analysis/AudioAnalyzer.h"
#include "Document/AudioConfig.h"
#include "Platform/Media/AudioTrackRoles.h"

#include <optional>
#include <vector>

// One volume command of a track's mix: a set takes effect at `start`; a ramp runs linearly
// from `from` to `to` over `start` … `start + duration`. Times are in seconds on a 1/600 s grid.
struct VolumeCommand {
    enum class Kind { set, ramp };
    Kind kind = Kind::set;
    float from = 0;   // a set's volume is `to`
    float to = 0;
    double start = 0;
    double duration = 0;

    friend bool operator==(const VolumeCommand&, const VolumeCommand&) = default;
};

// Piecewise-linear gain over time. Points share a time where the gain steps; at such a
// time the last point wins. Before the first point the gain is 1.
class GainEnvelope {
public:
    struct Point {
        double time = 0;
        float gain = 1;
        friend bool operator==(const Point&, const Point&) = default;
    };

    // Commands in the order they were given; a later command at the same time wins, and
    // the gain holds its last value until the next command.
    static GainEnvelope fromCommands(const std::vector<VolumeCommand>& commands);

    float gainAt(double seconds) const;
    const std::vector<Point>& points() const { return points_; }

private:
    std::vector<Point> points_;
};

// The mix of one source audio track.
struct AudioTrackMix {
    int sourceTrack = 0;             // audio-track ordinal in the recording: 0 system audio, 1 microphone …
    bool fromCleanedMicrophone = false;
    std::vector<VolumeCommand> commands;
};

struct AudioMixPlan {
    std::vector<AudioTrackMix> tracks;
};

// The loudest a track is mixed, +24 dB: past any volume a door sets, and low enough that
// sums of many tracks stay far inside a float's range.
constexpr double kLoudestMixVolume = 16.0;

// A stored volume as the mix plays it, whatever a project file held: one that is not a
// number or infinite plays at the default 1, a negative one is silence, and a larger one
// plays at kLoudestMixVolume.
float mixVolume(double volume);

// Ducking of the system audio at volume `volume` under the speech `segments` of a file of
// `duration` seconds: the commands that follow the initial set of `volume` at 0. Each
// segment dips to 0.25 × with 0.1 s ramps before and after, clamped to the file; outside
// the segments (and with none at all) the system audio plays at its volume.
std::vector<VolumeCommand> duckingCommands(float volume, const std::vector<VoiceActivitySegment>& segments,
                                           double duration);

// The mix of a recording whose audio tracks hold `roles`: the system audio at the
// system-audio volume, the microphone and every further track at the microphone volume
// (each as mixVolume() takes it),
// the microphone taken from the cleaned microphone when there is one, and the system audio
// ducked when `speech` is given (the analysis ran). Tracks in the recording's order.
AudioMixPlan planAudioMix(const AudioConfig& audio, const AudioTrackRoles& roles, bool cleanedMicrophone,
                          const std::optional<std::vector<VoiceActivitySegment>>& speech, double duration);

// A sound clip ducked under the voice: its gain over `duration` seconds of its own output
// time, dipping to 0.25 with 0.1 s ramps around each stretch of `voice` (given in the same
// time). Without any voice the clip plays at its volume throughout.
GainEnvelope duckingUnderVoice(const std::vector<VoiceActivitySegment>& voice, double duration);
