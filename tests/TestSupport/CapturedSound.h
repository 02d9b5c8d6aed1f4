#pragma once

#include "Platform/Media/MediaPlayer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

// A sound output that keeps every sample a player writes, so a test checks what was mixed
// instead of what a loaded machine let a sound server play. Every flush (a player starting
// its sound again) begins a new run of samples.
//
// Free (the default): it takes samples as fast as they come, and nothing counts as heard
// until the player has written its last samples and asked for them to be played out; then
// all of it has been heard, as after a drain.
// Paced: the test says how much is heard with hear(); the output takes samples up to a
// fifth of a second ahead of that, as a sound server does, so the player's time follows
// the test's steps.
class CapturedSound {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;
    enum class Mode { free, paced };

    explicit CapturedSound(Mode mode = Mode::free) : shared_(std::make_shared<Shared>()) { shared_->mode = mode; }

    // The player's sound output; every stream it opens writes here.
    SoundOutputOpener opener()
    {
        return [shared = shared_](PlaybackFormat) -> Result<std::unique_ptr<SoundStream>, AudioPlayerError> {
            return std::unique_ptr<SoundStream>(new Stream(shared));
        };
    }

    // The left channel of interleaved stereo samples.
    static std::vector<float> leftOf(const std::vector<float>& stereo)
    {
        std::vector<float> left;
        for (std::size_t i = 0; i + 1 < stereo.size(); i += kChannels)
            left.push_back(stereo[i]);
        return left;
    }

    // The interleaved stereo samples of the newest run.
    std::vector<float> lastRun() const
    {
        std::lock_guard guard(shared_->lock);
        return shared_->runs.back().samples;
    }
    // Its left channel.
    std::vector<float> lastRunLeft() const { return leftOf(lastRun()); }
    // Paced: the left channel of what was heard, run after run.
    std::vector<std::vector<float>> heardRunsLeft() const
    {
        std::lock_guard guard(shared_->lock);
        std::vector<std::vector<float>> heard;
        for (const Run& run : shared_->runs) {
            const std::size_t count = std::min(run.samples.size(), run.heardFrames * kChannels);
            if (count > 0)
                heard.push_back(leftOf({run.samples.begin(), run.samples.begin() + static_cast<std::ptrdiff_t>(count)}));
        }
        return heard;
    }
    // Waits (for at most a minute, which only a failing test reaches) until the newest run
    // has been played out: the player has written all of it.
    bool waitForPlayedOut() const
    {
        std::unique_lock lock(shared_->lock);
        return shared_->changed.wait_for(lock, std::chrono::minutes(1), [&] { return shared_->playedOut; });
    }
    // Whether the player's sound has started: uncorked with samples written (or played out).
    bool sounding() const
    {
        std::lock_guard guard(shared_->lock);
        return shared_->playedOut || (!shared_->corked && !shared_->runs.back().samples.empty());
    }
    // Paced: once the player has written `seconds` more than was heard of its current run
    // (or all it has, or it has stopped its sound), they are heard; while its sound is
    // stopped (corked) nothing is, as a sound server plays nothing of a stream it holds. False
    // when that took a minute.
    bool hear(double seconds)
    {
        const auto frames = static_cast<std::size_t>(seconds * kRate);
        std::unique_lock lock(shared_->lock);
        const bool written = shared_->changed.wait_for(lock, std::chrono::minutes(1), [&] {
            const Run& run = shared_->runs.back();
            return shared_->playedOut || shared_->corked || run.samples.size() / kChannels >= run.heardFrames + frames;
        });
        Run& run = shared_->runs.back();
        if (!shared_->corked || shared_->playedOut)
            run.heardFrames = std::min(run.heardFrames + frames, run.samples.size() / kChannels);
        shared_->changed.notify_all();
        return written;
    }

private:
    struct Run {
        std::vector<float> samples;
        std::size_t heardFrames = 0;
    };
    struct Shared {
        Mode mode = Mode::free;
        mutable std::mutex lock;
        std::condition_variable changed;
        std::vector<Run> runs{1};
        bool playedOut = false;
        bool interrupted = false;
        bool corked = true;
    };

    class Stream final : public SoundStream {
    public:
        explicit Stream(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        std::size_t waitWritable() override
        {
            std::unique_lock lock(shared_->lock);
            constexpr std::size_t ahead = kRate / 5;
            shared_->changed.wait(lock, [&] {
                const Run& run = shared_->runs.back();
                return shared_->interrupted || shared_->mode == Mode::free
                       || run.samples.size() / kChannels < run.heardFrames + ahead;
            });
            if (std::exchange(shared_->interrupted, false))
                return 0;
            return 4096;
        }
        // The player calls it whenever its sound starts or stops: what was played out
        // before is no more.
        void interruptWait() override
        {
            {
                std::lock_guard guard(shared_->lock);
                shared_->interrupted = true;
                shared_->playedOut = false;
            }
            shared_->changed.notify_all();
        }
        Result<void, AudioPlayerError> write(std::span<const float> samples) override
        {
            {
                std::lock_guard guard(shared_->lock);
                shared_->runs.back().samples.insert(shared_->runs.back().samples.end(), samples.begin(), samples.end());
            }
            shared_->changed.notify_all();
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
        void setCorked(bool corked) override
        {
            {
                std::lock_guard guard(shared_->lock);
                shared_->corked = corked;
            }
            shared_->changed.notify_all();
        }
        void flush() override
        {
            {
                std::lock_guard guard(shared_->lock);
                if (!shared_->runs.back().samples.empty())
                    shared_->runs.emplace_back();
                shared_->playedOut = false;
            }
            shared_->changed.notify_all();
        }
        double playedSeconds() const override
        {
            std::lock_guard guard(shared_->lock);
            const Run& run = shared_->runs.back();
            const std::size_t written = run.samples.size() / kChannels;
            if (shared_->mode == Mode::paced)
                return static_cast<double>(std::min(written, run.heardFrames)) / kRate;
            return shared_->playedOut ? static_cast<double>(written) / kRate : 0;
        }

    private:
        std::shared_ptr<Shared> shared_;
    };

    std::shared_ptr<Shared> shared_;
};
