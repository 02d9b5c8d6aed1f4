#pragma once

#include "Platform/Media/MediaPlayer.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

// A sound output that keeps every sample a player writes, so a test checks what was mixed
// instead of what a loaded machine let a sound server play. It takes samples as fast as
// they come. Nothing counts as heard until the player has written its last samples and
// asked for them to be played out; then all of it has been heard, as after a drain.
// Every flush (a player starting its sound again) begins a new run of samples.
class CapturedSound {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    // The player's sound output; every stream it opens writes here.
    SoundOutputOpener opener()
    {
        return [shared = shared_](PlaybackFormat) -> Result<std::unique_ptr<SoundStream>, AudioPlayerError> {
            return std::unique_ptr<SoundStream>(new Stream(shared));
        };
    }

    // The interleaved stereo samples of the newest run.
    std::vector<float> lastRun() const
    {
        std::lock_guard guard(shared_->lock);
        return shared_->runs.back();
    }
    // Its left channel.
    std::vector<float> lastRunLeft() const
    {
        const std::vector<float> run = lastRun();
        std::vector<float> left;
        for (std::size_t i = 0; i + 1 < run.size(); i += kChannels)
            left.push_back(run[i]);
        return left;
    }
    // Waits (for at most a minute, which only a failing test reaches) until the newest run
    // has been played out: the player has written all of it.
    bool waitForPlayedOut() const
    {
        std::unique_lock lock(shared_->lock);
        return shared_->changed.wait_for(lock, std::chrono::minutes(1), [&] { return shared_->playedOut; });
    }
    bool playedOut() const
    {
        std::lock_guard guard(shared_->lock);
        return shared_->playedOut;
    }

private:
    struct Shared {
        mutable std::mutex lock;
        std::condition_variable changed;
        std::vector<std::vector<float>> runs{1};
        bool playedOut = false;
        bool interrupted = false;
    };

    class Stream final : public SoundStream {
    public:
        explicit Stream(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        std::size_t waitWritable() override
        {
            std::lock_guard guard(shared_->lock);
            if (std::exchange(shared_->interrupted, false))
                return 0;
            return 4096;
        }
        // The player calls it, on its own thread, whenever its sound starts or stops: what
        // was played out before is no more.
        void interruptWait() override
        {
            std::lock_guard guard(shared_->lock);
            shared_->interrupted = true;
            shared_->playedOut = false;
        }
        Result<void, AudioPlayerError> write(std::span<const float> samples) override
        {
            std::lock_guard guard(shared_->lock);
            shared_->runs.back().insert(shared_->runs.back().end(), samples.begin(), samples.end());
            if (!samples.empty())
                shared_->playedOut = false;
            return {};
        }
        void playQueued() override
        {
            {
                std::lock_guard guard(shared_->lock);
                shared_->playedOut = true;
            }
            shared_->changed.notify_all();
        }
        void setCorked(bool) override {}
        void flush() override
        {
            std::lock_guard guard(shared_->lock);
            if (!shared_->runs.back().empty())
                shared_->runs.emplace_back();
            shared_->playedOut = false;
        }
        double playedSeconds() const override
        {
            std::lock_guard guard(shared_->lock);
            return shared_->playedOut ? static_cast<double>(shared_->runs.back().size() / kChannels) / kRate : 0;
        }

    private:
        std::shared_ptr<Shared> shared_;
    };

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};
