#pragma once

#include "Platform/Audio/AudioPlayer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

// One reading of the steady time at which the first sample written to `player` was heard:
// now, less what the sound server says it has played.
inline std::chrono::nanoseconds heardStart(const AudioPlayer& player)
{
    const double played = player.playedSeconds();
    return std::chrono::steady_clock::now().time_since_epoch()
           - std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(played));
}

// A mono signal streamed into a player from its own thread, sample n being `signal(n)`.
// Where sample n is heard on the steady clock follows from how much the sound server says
// has been played, read while the signal plays.
class StreamedSignal {
public:
    StreamedSignal(std::unique_ptr<AudioPlayer> player, std::function<float(std::int64_t)> signal)
        : player_(std::move(player)), signal_(std::move(signal))
    {
        thread_ = std::thread([this] {
            std::vector<float> block;
            while (!stopping_) {
                const std::size_t frames = player_->waitWritable();
                if (frames == 0)
                    continue;
                block.resize(frames);
                const std::int64_t first = written_;
                for (std::size_t i = 0; i < frames; ++i)
                    block[i] = signal_(first + static_cast<std::int64_t>(i));
                if (!player_->write(block))
                    return;
                written_ += static_cast<std::int64_t>(frames);
            }
        });
    }
    ~StreamedSignal()
    {
        stopping_ = true;
        player_->interruptWait();
        thread_.join();
    }
    StreamedSignal(const StreamedSignal&) = delete;
    StreamedSignal& operator=(const StreamedSignal&) = delete;

    double playedSeconds() const { return player_->playedSeconds(); }
    // Samples handed to the player so far: a sample from here on is not queued yet.
    std::int64_t writtenFrames() const { return written_; }
    // One reading of the steady time at which the signal's first sample was heard.
    std::chrono::nanoseconds readStart() const { return heardStart(*player_); }

private:
    std::unique_ptr<AudioPlayer> player_;
    std::function<float(std::int64_t)> signal_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::int64_t> written_{0};
};

// A mono signal of `seconds`, sample n being `signal(n)`, handed to a player in full at once:
// the sound server plays it on its own clock, so no thread of the test has to keep pace
// with it, however busy the machine is. A stream holds at most about 4 MB (some 20 s of
// 48 kHz samples); a long signal takes a lower rate.
class QueuedSignal {
public:
    QueuedSignal(std::unique_ptr<AudioPlayer> player, int sampleRate, double seconds,
                 const std::function<float(std::int64_t)>& signal)
        : player_(std::move(player)), seconds_(seconds)
    {
        std::vector<float> samples(static_cast<std::size_t>(seconds * sampleRate));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = signal(static_cast<std::int64_t>(i));
        queued_ = static_cast<bool>(player_->write(samples));
    }

    // Whether the server took the signal.
    bool queued() const { return queued_; }
    double seconds() const { return seconds_; }
    double playedSeconds() const { return player_->playedSeconds(); }
    // One reading of the steady time at which the signal's first sample was heard, or nullopt
    // on the first reading and while the sound server's account of the stream stands still: when the sink it plays into
    // is reconfigured (a new recording of the sink's monitor does that) the server answers
    // again only after a while, up to seconds on a busy machine, and until then the played
    // time does not move, so that now less it would drift.
    std::optional<std::chrono::nanoseconds> readStart() const
    {
        const double played = player_->playedSeconds();
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const bool moved = lastPlayed_ && played != *lastPlayed_;
        lastPlayed_ = played;
        if (!moved)
            return std::nullopt;
        return now - std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(played));
    }

private:
    std::unique_ptr<AudioPlayer> player_;
    double seconds_ = 0;
    bool queued_ = false;
    mutable std::optional<double> lastPlayed_;   // the played time of the last reading
};
