/*
 * Supplies the default audio mix and the hash and JSON forms of a mix. Writer and reader name the
 * same four keys, and a key changed in one must change in the other.
 */
#include "Document/AudioConfig.h"

#include "Document/Codec/JsonCodec.h"
#include "Math/Hashing.h"

const AudioConfig& AudioConfig::standard()
{
    // Filled by position in member order: both gains at 1, then ducking and noise suppression on.
    static const AudioConfig config{1.0, 1.0, true, true};
    return config;
}

std::size_t hashValue(const AudioConfig& config)
{
    return hashFields(config.systemAudioVolume, config.micVolume, config.ducking, config.noiseSuppression);
}

Json toJson(const AudioConfig& config)
{
    JsonObjectWriter out;
    out.write("systemAudioVolume", config.systemAudioVolume);
    out.write("micVolume", config.micVolume);
    out.write("ducking", config.ducking);
    out.write("noiseSuppression", config.noiseSuppression);
    return out.take();
}

DecodeResult fromJson(const Json& json, AudioConfig& config)
{
    // No single read is checked here; finish gives the one result for all four.
    JsonObjectReader in(json);
    in.required("systemAudioVolume", config.systemAudioVolume);
    in.required("micVolume", config.micVolume);
    in.required("ducking", config.ducking);
    in.required("noiseSuppression", config.noiseSuppression);
    return in.finish();
}
