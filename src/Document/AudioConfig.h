#pragma once

#include "Document/Codec/Json.h"

#include <cstddef>

// How a clip's recorded system audio and microphone are mixed.
struct AudioConfig {
    double systemAudioVolume = 0; // linear gain; 1 leaves the track unchanged
    double micVolume = 0;         // linear gain
    bool ducking = false;         // lower the system audio under the microphone
    bool noiseSuppression = false;

    static const AudioConfig& standard();

    friend bool operator==(const AudioConfig&, const AudioConfig&) = default;
};

std::size_t hashValue(const AudioConfig& config);
Json toJson(const AudioConfig& config);
DecodeResult fromJson(const Json& json, AudioConfig& config);
