#pragma once

#include "Document/Clip.h"
#include "Playback/ExporterError.h"
#include "Support/Result.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A clip's media path as a file inside the project's bundle; nothing for none.
using MediaResolver = std::function<std::optional<std::filesystem::path>(const std::optional<std::string>& relativePath)>;
// Whether a clip's sound is heard: false for a clip on a muted row.
using ClipHeard = std::function<bool(const Clip& clip)>;

// Where a clip of the timeline starts in the output of a multi-clip export. The video
// clips play one after another from zero, each as long as its rendered segment
// (`segmentSeconds`, in the order of `videoClips`, which is by timeline start), so the gaps
// between them are closed. A start inside a video clip keeps its distance from that clip's
// start (at most its segment's length); a start in a gap, or before the first clip, lands
// where the next clip starts; one after the last clip at the end of the picture.
double outputStartOf(const Clip& clip, const std::vector<Clip>& videoClips, const std::vector<double>& segmentSeconds);

// The part of an audio-only clip's file that plays: from max(sourceIn, 0) to
// min(sourceOut, the file's length); nothing when that is empty.
struct AudioOnlyRange {
    double start = 0;
    double length = 0;
    friend bool operator==(const AudioOnlyRange&, const AudioOnlyRange&) = default;
};
std::optional<AudioOnlyRange> audioOnlyRange(const Clip& clip, double fileSeconds);

// The sound of a multi-clip export, as one track.
struct TimelineSoundRequest {
    std::vector<Clip> videoClips;         // in playing order
    std::vector<double> segmentSeconds;   // the length of each one's segment
    std::vector<Clip> soundClips;         // audio-only clips
    MediaResolver resolveMedia;
    ClipHeard heard;
    bool includeAudio = true;             // decides whether a clip's own sound is mixed or copied
};

// Mixes the export's sound into `output` (float 48 kHz stereo, as long as the picture):
// each heard video clip's own sound as its audio settings make it, at its segment's start,
// and each heard sound clip at outputStartOf(), from its in to its out point (limited to
// its file), at its volume (AudioConfig::systemAudioVolume, for every track of its file)
// and at its speed or through its ramp with the pitch kept; with ducking on, a sound clip
// dips under the speech of the heard video clips' microphones. Sound clips without a
// readable file, an audio track or a positive range add nothing.
//
// True when something was heard; false when no clip added sound (the file then holds
// silence). `isCancelled` is read between steps: then the error is cancelled.
Result<bool, ExporterError> mixTimelineSound(const TimelineSoundRequest& request, const std::filesystem::path& output,
                                            const std::function<bool()>& isCancelled);
