#pragma once

#include "Document/AudioConfig.h"
#include "Export/ExportConfiguration.h"
#include "Export/ExporterError.h"
#include "Support/Result.h"

#include <filesystem>
#include <functional>

struct AudioMixRequest {
    std::filesystem::path videoOnly;   // the rendered picture, copied as it is
    std::filesystem::path recording;   // audio tracks: system audio, microphone, further tracks
    AudioConfig audio;
    ExportConfiguration::Codec codec = ExportConfiguration::Codec::h264;
    ExportConfiguration::Container container = ExportConfiguration::Container::mp4;
    std::filesystem::path output;      // replaced on success only
    // The stretch of the recording the picture shows, in recording seconds; the mix starts
    // at `sourceStart` and lasts `sourceLength` (to the end when negative).
    double sourceStart = 0;
    double sourceLength = -1;
};

// Mixes the recording's audio tracks at 48 kHz stereo with their volumes, the system audio
// ducked under the microphone's speech and the microphone cleaned by the noise suppressor
// (on failure one log line, and the raw microphone is used), then writes the picture,
// copied without re-encoding, with the mix: AAC at 192 kb/s, or float PCM for ProRes in a
// QuickTime movie. A recording without audio gives the picture alone. `isCancelled` is
// read when the file is written; a cancelled or failed mix leaves the output untouched.
Result<void, ExporterError> muxAudioMix(const AudioMixRequest& request, const std::function<bool()>& isCancelled);
