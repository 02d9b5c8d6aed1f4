#pragma once

#include "Platform/Media/AudioTrackMixer.h"

#include <filesystem>
#include <memory>

// The sound of a media file as the recogniser hears it, whichever caller asks: every audio
// track mixed at unity gain straight from the file into 16 kHz mono, placed by time from the
// file's zero, so the times of recognised words are the file's times.
struct SpeechAudio {
    std::unique_ptr<AudioTrackMixer> samples;
    double seconds = 0;   // the file's duration, 0 when unknown

    // Fails, naming the file, when it cannot be read or has no audio track.
    static Result<SpeechAudio, MediaError> open(const std::filesystem::path& file);
};
