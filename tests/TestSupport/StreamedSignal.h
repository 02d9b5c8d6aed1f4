#pragma once

#include "Platform/Audio/AudioPlayer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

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
    std::chrono::nanoseconds readStart() const
    {
        const double played = player_->playedSeconds();
        return std::chrono::steady_clock::now().time_since_epoch()
               - std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(played));
    }

private:
    std::unique_ptr<AudioPlayer> player_;
    std::function<float(std::int64_t)> signal_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::int64_t> written_{0};
};
