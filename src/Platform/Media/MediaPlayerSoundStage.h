#pragma once

#include "Platform/Audio/AudioPlayer.h"
#include "Platform/Media/AudioTrackMixer.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Media/MediaReader.h"
#include "Support/Result.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The sound half of a MediaPlayer: the movie's mix from a start time and the sounds laid
// under it, each at its rate with the pitch kept, added and written to the sound output as
// it asks for samples.
//
// Threads: one sound thread of its own, started with the stage, opens each start's mixes
// outside the lock (so a slow file holds up only the sound), then waits on the output for
// room and mixes a block of at most 4096 frames into it under the lock. The player's thread
// (the Qt main thread) starts and stops runs and reads the time heard: those calls hand over
// under the lock (waiting at most for a block being mixed) and interrupt the sound thread's
// wait on the output. A start waits in a slot of one until the sound thread takes it; a
// newer start replaces one not yet taken, and one taken while a newer came is dropped. Each
// voice's mixed samples not yet written are the only queue; the output holds what is
// written and not yet heard.
class MediaPlayerSoundStage {
public:
    // The format every part is mixed to and the output is opened in.
    static constexpr AudioOutput kFormat{48000, 2};

    explicit MediaPlayerSoundStage(std::unique_ptr<SoundStream> output);
    ~MediaPlayerSoundStage();
    MediaPlayerSoundStage(const MediaPlayerSoundStage&) = delete;
    MediaPlayerSoundStage& operator=(const MediaPlayerSoundStage&) = delete;

    // What one start plays: tracks from a time at a rate.
    struct Part {
        std::vector<AudioMixTrack> tracks;
        double seconds = 0;
        double rate = 1;
        std::function<Result<std::unique_ptr<SoundSource>, MediaError>(double)> open{};   // set: in place of the tracks
    };

    // Player's thread. Starts streaming the parts added up, the movie's first; the run number
    // tells the played time of this start from an earlier one's.
    void start(std::vector<Part> parts, std::uint64_t run);
    void stop();
    // Seconds heard of run `run`; nothing before its first samples were queued.
    std::optional<double> played(std::uint64_t run) const;
    // Seconds written of run `run` once the mix has ended, else nothing.
    std::optional<double> endedAfter(std::uint64_t run) const;
    bool failed() const;

private:
    struct Voice;
    struct Start {
        std::vector<Part> parts;
        std::uint64_t run = 0;
    };

    void run();
    // Writes what the output asks for; false once the mix has ended or the stream failed.
    bool feed();

    std::unique_ptr<SoundStream> output_;

    // Guards everything below.
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::optional<Start> start_;
    bool streaming_ = false;
    std::vector<Voice> voices_;   // the movie's, then each laid sound's
    std::vector<float> mixed_;
    std::uint64_t startedRun_ = 0;
    bool ended_ = false;
    double writtenSeconds_ = 0;
    bool failed_ = false;
    bool quit_ = false;

    std::thread thread_;
};
