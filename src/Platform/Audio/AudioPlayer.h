#pragma once

#include "Support/Result.h"

#include <cstddef>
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

// A playback stream on the sound server's default output. Short sounds are played on
// demand with playInterrupting(); a long sound is streamed: a writer thread waits until the
// server wants samples, writes them, and reads back how much has been heard. The stream
// stays open while the player lives; with nothing written it plays nothing.
// Streaming calls may come from two threads (the writer and the one that corks, flushes and
// reads the played time); PulseAudio works on a thread of its own.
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

    // Streaming. Blocks until the server wants more samples and returns how many frames it
    // takes now; 0 once interruptWait() was called since the last wait (the call is used
    // up), or when the stream has failed.
    std::size_t waitWritable();
    void interruptWait();
    // Appends interleaved samples behind those queued. Fails when the server has gone away.
    Result<void, AudioPlayerError> write(std::span<const float> samples);
    // Plays what is queued even when it is less than the server waits for before starting:
    // the end of a sound. Once the server says all of it has been heard (and nothing was
    // written or flushed since), the played time is all that was written.
    void playQueued();
    // A corked stream holds its queue and its played time.
    void setCorked(bool corked);
    // Drops everything queued; the played time starts again from 0.
    void flush();
    // Seconds of the samples written since the last flush that have been heard.
    double playedSeconds() const;

private:
    AudioPlayer();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
