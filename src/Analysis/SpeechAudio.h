#pragma once

#include "Platform/Media/AudioTrackMixer.h"

#include <filesystem>
#include <memory>
#include <vector>

// The sound of a media file as the recogniser hears it, whichever caller asks: audio tracks
// mixed straight from the file into 16 kHz mono, placed by time from the file's zero, so the
// times of recognised words are the file's times.
struct SpeechAudio {
    std::unique_ptr<AudioTrackMixer> samples;
    double seconds = 0;   // the file's duration, 0 when unknown

    // Every audio track at unity gain. Fails, naming the file, when it cannot be read or has
    // no audio track.
    static Result<SpeechAudio, MediaError> open(const std::filesystem::path& file);
    // Only `tracks` of `file`, each at its gain. Fails, naming the file, when it cannot be
    // read or lacks one of the tracks.
    static Result<SpeechAudio, MediaError> open(const std::filesystem::path& file, std::vector<AudioMixTrack> tracks);
};
