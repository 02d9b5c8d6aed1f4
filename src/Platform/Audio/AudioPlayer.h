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

// Where a streamed sound goes: a writer thread waits until the output wants samples,
// writes them, and reads back how much has been heard. Calls may come from two threads
// (the writer and the one that corks, flushes and reads the played time).
class SoundStream {
public:
    virtual ~SoundStream() = default;
    // Blocks until the output wants more samples and returns how many frames it takes now;
    // 0 once interruptWait() was called since the last wait (the call is used up), or when
    // the stream has failed.
    virtual std::size_t waitWritable() = 0;
    virtual void interruptWait() = 0;
    // Appends interleaved samples behind those queued. Fails when the output has gone away.
    virtual Result<void, AudioPlayerError> write(std::span<const float> samples) = 0;
    // Plays what is queued even when it is less than the output waits for before starting:
    // the end of a sound. Once all of it has been heard (and nothing was written or
    // flushed since), the played time is all that was written.
    virtual void playQueued() = 0;
    // A corked stream holds its queue and its played time.
    virtual void setCorked(bool corked) = 0;
    // Drops everything queued; the played time starts again from 0.
    virtual void flush() = 0;
    // Seconds of the samples written since the last flush that have been heard.
    virtual double playedSeconds() const = 0;
};

// A playback stream on the sound server's default output. Short sounds are played on
// demand with playInterrupting(); a long sound is streamed: a writer thread waits until the
// server wants samples, writes them, and reads back how much has been heard. The stream
// stays open while the player lives; with nothing written it plays nothing.
// Streaming calls may come from two threads (the writer and the one that corks, flushes and
// reads the played time); PulseAudio works on a thread of its own.
class AudioPlayer final : public SoundStream {
public:
    // Connects to the running sound server (never starting one) and opens the stream
    // under `name`. Fails when there is no server or it refuses the stream.
    static Result<std::unique_ptr<AudioPlayer>, AudioPlayerError> open(const std::string& name, PlaybackFormat format);
    ~AudioPlayer() override;
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Drops whatever is still queued and plays `samples` (interleaved floats in the
    // player's format) at once. Fails when the server has gone away since open().
    Result<void, AudioPlayerError> playInterrupting(std::span<const float> samples);

    // Streaming, as SoundStream says.
    std::size_t waitWritable() override;
    void interruptWait() override;
    Result<void, AudioPlayerError> write(std::span<const float> samples) override;
    void playQueued() override;
    void setCorked(bool corked) override;
    void flush() override;
    double playedSeconds() const override;

private:
    AudioPlayer();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
