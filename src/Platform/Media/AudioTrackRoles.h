#pragma once

#include "Platform/Media/MediaReader.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

// What a recording's audio track holds. A recording names each of its audio tracks after
// its role (the track's handler name), so the microphone stays the microphone when it is
// the only track.
enum class AudioTrackRole { systemAudio, microphone };

std::string_view audioTrackName(AudioTrackRole role);   // "System Audio", "Microphone"

// Where the sound of a movie lies among its audio tracks, as ordinals that count audio
// tracks only (MediaReader::selectAudioTrack, AudioMixTrack::audioTrack).
struct AudioTrackRoles {
    std::optional<int> systemAudio;
    std::optional<int> microphone;
    std::vector<int> further;   // any other audio track: mixed as a further microphone

    friend bool operator==(const AudioTrackRoles&, const AudioTrackRoles&) = default;
};

// A file that names any audio track after a role goes by the names: the first track of
// each name takes that role, every other track is further. A file that names none (an
// older recording, an imported video or sound) goes by position: the first audio track is
// the system audio, the second the microphone, the rest further. So an imported file's own
// sound counts as its system audio.
AudioTrackRoles audioTrackRoles(const std::vector<MediaTrackInfo>& tracks);
// The same for a file; std::nullopt when it cannot be opened.
std::optional<AudioTrackRoles> audioTrackRoles(const std::filesystem::path& file);
