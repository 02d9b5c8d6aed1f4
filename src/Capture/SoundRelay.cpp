/*
 * Stands between the audio threads and an output that may not exist yet. Samples queue in held_
 * until attach() empties the queue into the output; from then on they pass straight through. One
 * mutex guards the state and stays locked during calls into the output, which therefore must not
 * call back into the relay. detach() is final: nothing clears detached_ again.
 */
#include "Capture/SoundRelay.h"

#include "Capture/StreamOutput.h"
#include "Platform/Audio/AudioCapture.h"
#include "Support/Log.h"

#include <algorithm>

namespace {

const Log soundRelayLog{"CaptureEngine"};

}   // namespace

void SoundRelay::didOutputSample(CaptureSample sample)
{
    std::lock_guard lock(mutex_);
    if (detached_)
        return;
    std::optional<std::chrono::nanoseconds>& heardUntil =
        sample.type == SampleType::microphone ? microphoneHeardUntil_ : systemAudioHeardUntil_;
    // The size counts the values of all channels. With two channels at 48000 Hz, 960 values are
    // 480 frames, or 10 ms. Multiplying before dividing keeps the fraction of a second.
    const auto frames = static_cast<std::int64_t>(sample.audio.size()) / AudioCapture::kChannelCount;
    const std::chrono::nanoseconds end =
        sample.presentationTime + std::chrono::nanoseconds(frames * 1000000000 / AudioCapture::kSampleRate);
    // The mark never moves back, even when a sample that ends earlier arrives late.
    heardUntil = std::max(heardUntil.value_or(end), end);
    heard_.notify_all();
    if (output_) {
        output_->didOutputSample(std::move(sample));
        return;
    }
    if (zero_ && soundLiesBefore(sample, *zero_))
        return;
    // Full: the oldest goes, being the furthest from where the movie begins.
    if (held_.size() >= (zero_ ? StreamOutput::kMaxHeldAudioFromZero : StreamOutput::kMaxHeldAudio)) {
        held_.pop_front();
        // Only past the zero is this sound the recording's own.
        if (zero_ && ++dropped_ == 1)
            soundRelayLog.info("Sound dropped while the recording was set up: more than {} samples came before it",
                               StreamOutput::kMaxHeldAudioFromZero);
    }
    held_.push_back(std::move(sample));
}

void SoundRelay::didStopWithError(const std::string& description)
{
    std::lock_guard lock(mutex_);
    if (detached_)
        return;
    // Without an output the first reason is kept for attach() to return; later ones are ignored.
    if (output_)
        output_->didStopWithError(description);
    else if (!failure_)
        failure_ = description;
    heard_.notify_all();
}

bool SoundRelay::waitUntilHeard(bool microphone, bool systemAudio, std::chrono::nanoseconds moment,
                                std::chrono::steady_clock::time_point deadline)
{
    const auto reached = [moment](const std::optional<std::chrono::nanoseconds>& heardUntil) {
        return heardUntil && *heardUntil >= moment;
    };
    const auto heard = [&] {
        return (!microphone || reached(microphoneHeardUntil_)) && (!systemAudio || reached(systemAudioHeardUntil_));
    };
    std::unique_lock lock(mutex_);
    // The wait releases the mutex, so samples can still come in and move the marks.
    heard_.wait_until(lock, deadline, [&] { return heard() || failure_ || detached_; });
    // Checked again rather than assumed: the wait also ends on the deadline, a failure or a
    // detach.
    return heard();
}

void SoundRelay::startAt(std::chrono::nanoseconds zero)
{
    std::lock_guard lock(mutex_);
    zero_ = zero;
    std::erase_if(held_, [zero](const CaptureSample& sample) { return soundLiesBefore(sample, zero); });
}

Result<void, std::string> SoundRelay::attach(SampleSink& output)
{
    std::lock_guard lock(mutex_);
    if (failure_)
        return fail(*failure_);
    if (detached_)
        return fail(std::string("the sound was closed"));
    // Sent under the lock and before output_ is set, so a sample arriving meanwhile waits and
    // cannot overtake the held ones.
    for (CaptureSample& sample : held_)
        output.didOutputSample(std::move(sample));
    held_.clear();
    output_ = &output;
    return {};
}

void SoundRelay::detach()
{
    std::lock_guard lock(mutex_);
    detached_ = true;
    output_ = nullptr;
    held_.clear();
    heard_.notify_all();
}
