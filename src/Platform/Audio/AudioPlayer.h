#pragma once

#include "Support/Result.h"

#include <memory>
#include <span>
#include <string>

struct AudioPlayerError {
    std::string message;
};

struct PlaybackFormat {
    int sampleRate = 44100;
    int channels = 1;
};

// A playback stream on the sound server's default output, for short sounds played on
// demand. The stream stays open while the player lives; between sounds it plays nothing.
// Used from one thread at a time; PulseAudio works on a thread of its own.
class AudioPlayer {
public:
    // Connects to the running sound server (never starting one) and opens the stream
    // under `name`. Fails when there is no server or it refuses the stream.
    static Result<std::unique_ptr<AudioPlayer>, AudioPlayerError> open(const std::string& name, PlaybackFormat format);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Drops whatever is still queued and plays `samples` (interleaved floats in the
    // player's format) at once. Fails when the server has gone away since open().
    Result<void, AudioPlayerError> playInterrupting(std::span<const float> samples);

private:
    AudioPlayer();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
