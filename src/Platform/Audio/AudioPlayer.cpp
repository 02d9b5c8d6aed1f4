/*
 * Plays float samples through a PulseAudio stream whose callbacks run on a separate main loop
 * thread. Opening connects the context and then the stream, sleeping on the main loop until each
 * is ready. After that a cue can replace whatever is queued, or a writer can alternate between
 * waiting for room and appending samples. The count of frames written since the last flush, the
 * server's latency and the drain answers together give the played time. All of this state is
 * shared between threads under the main loop's lock.
 */
#include "Platform/Audio/AudioPlayer.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace {

// Wakes the threads sleeping in pa_threaded_mainloop_wait(). The 0 means that the signalling
// thread does not wait for a sleeper to acknowledge it.
void signalMainloop(pa_threaded_mainloop* mainloop)
{
    pa_threaded_mainloop_signal(mainloop, 0);
}

// Holds the main loop's lock for a scope; PulseAudio objects are touched only under it.
class MainloopLock {
public:
    // Must not be used inside a PulseAudio callback: those already run on the main loop thread
    // with this lock held.
    explicit MainloopLock(pa_threaded_mainloop* mainloop) : mainloop_(mainloop) { pa_threaded_mainloop_lock(mainloop_); }
    ~MainloopLock() { pa_threaded_mainloop_unlock(mainloop_); }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

private:
    pa_threaded_mainloop* mainloop_;
};

}  // namespace

struct AudioPlayer::Impl {
    // These three stay null until open() gets to them, so the destructor can tell how far a failed
    // opening came.
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    // Under the main loop's lock:
    int sampleRate = 1;
    std::size_t bytesPerFrame = 1;
    std::uint64_t framesWritten = 0;   // since the last flush
    double lastPlayed = 0;             // the last played time the server's timing gave
    bool waitInterrupted = false;
    // Drains asked for and answered (the server answers in order), and whether nothing was
    // written or flushed since the last one was asked for.
    std::uint64_t drainsAsked = 0;
    // An answer counts only when it belongs to the newest drain. If a second drain is asked for
    // before the first is answered, the first answer gives 1 of 2, and the queue is not taken as
    // heard until the second arrives.
    std::uint64_t drainsAnswered = 0;
    bool drainedOnce = false;
    bool lastDrainHeard = false;

    // The thread is stopped first, without the lock, since stopping waits for that thread to
    // finish. No callback can run afterwards, so the stream and the context are released without
    // locking. The main loop goes last because both depend on it.
    ~Impl()
    {
        if (mainloop)
            pa_threaded_mainloop_stop(mainloop);
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (mainloop)
            pa_threaded_mainloop_free(mainloop);
    }

    std::string contextError() const { return pa_strerror(pa_context_errno(context)); }
};

AudioPlayer::AudioPlayer() : impl_(std::make_unique<Impl>()) {}
AudioPlayer::~AudioPlayer() = default;

Result<std::unique_ptr<AudioPlayer>, AudioPlayerError> AudioPlayer::open(const std::string& name, PlaybackFormat format)
{
    // The casts narrow the caller's numbers to PulseAudio's field types; the validity check below
    // then refuses rates and channel counts outside the library's limits.
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(format.sampleRate),
                              static_cast<std::uint8_t>(format.channels)};
    if (!pa_sample_spec_valid(&spec))
        return fail(AudioPlayerError{"unsupported playback format"});

    std::unique_ptr<AudioPlayer> player(new AudioPlayer());
    Impl& impl = *player->impl_;
    impl.mainloop = pa_threaded_mainloop_new();
    if (!impl.mainloop)
        return fail(AudioPlayerError{"could not create the PulseAudio main loop"});
    impl.context = pa_context_new(pa_threaded_mainloop_get_api(impl.mainloop), name.c_str());
    if (!impl.context)
        return fail(AudioPlayerError{"could not create the PulseAudio context"});
    // The callback gets only the main loop, not the Impl: it does nothing but wake the waiting
    // loop below, which reads the state itself.
    pa_context_set_state_callback(
        impl.context, [](pa_context*, void* mainloop) { signalMainloop(static_cast<pa_threaded_mainloop*>(mainloop)); },
        impl.mainloop);
    // No autospawn: a desktop without a sound server stays without one.
    if (pa_context_connect(impl.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return fail(AudioPlayerError{"no sound server: " + impl.contextError()});
    // Up to here no second thread exists, so the context could be set up without the lock. From
    // here on it has to be held.
    if (pa_threaded_mainloop_start(impl.mainloop) < 0)
        return fail(AudioPlayerError{"could not start the PulseAudio main loop"});

    // Declared after `player`, so the lock is released before a failed player is torn down.
    const MainloopLock lock(impl.mainloop);
    // The wait releases the lock while sleeping, which lets the callbacks run, and takes it again
    // before returning. A wake-up does not say what changed, so the state is read anew each time,
    // and a failed or terminated context ends the loop.
    for (pa_context_state_t state; (state = pa_context_get_state(impl.context)) != PA_CONTEXT_READY;) {
        if (!PA_CONTEXT_IS_GOOD(state))
            return fail(AudioPlayerError{"no sound server: " + impl.contextError()});
        pa_threaded_mainloop_wait(impl.mainloop);
    }

    impl.sampleRate = format.sampleRate;
    impl.bytesPerFrame = pa_frame_size(&spec);
    impl.stream = pa_stream_new(impl.context, name.c_str(), &spec, nullptr);
    if (!impl.stream)
        return fail(AudioPlayerError{"could not create a playback stream: " + impl.contextError()});
    pa_stream_set_state_callback(
        impl.stream, [](pa_stream*, void* mainloop) { signalMainloop(static_cast<pa_threaded_mainloop*>(mainloop)); },
        impl.mainloop);
    // Wakes waitWritable() when the server asks for more samples.
    pa_stream_set_write_callback(
        impl.stream,
        [](pa_stream*, std::size_t, void* mainloop) { signalMainloop(static_cast<pa_threaded_mainloop*>(mainloop)); },
        impl.mainloop);
    // A short target latency keeps a cue close to the moment it is asked for.
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    // 50 ms in bytes: at 44100 Hz with one channel that is 2205 frames of 4 bytes, 8820 bytes. The
    // fields set to -1 leave the choice to the server.
    attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(50 * PA_USEC_PER_MSEC, &spec));
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    // The timing flags keep the latency information updated and interpolated between updates,
    // which playedSeconds() depends on. ADJUST_LATENCY makes the 50 ms cover the device's share as
    // well as the stream's own buffer.
    if (pa_stream_connect_playback(impl.stream, nullptr, &attributes,
                                   static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING
                                                                  | PA_STREAM_AUTO_TIMING_UPDATE),
                                   nullptr, nullptr) < 0)
        return fail(AudioPlayerError{"could not connect the playback stream: " + impl.contextError()});
    for (pa_stream_state_t state; (state = pa_stream_get_state(impl.stream)) != PA_STREAM_READY;) {
        if (!PA_STREAM_IS_GOOD(state))
            return fail(AudioPlayerError{"the playback stream failed: " + impl.contextError()});
        pa_threaded_mainloop_wait(impl.mainloop);
    }
    return player;
}

Result<void, AudioPlayerError> AudioPlayer::playInterrupting(std::span<const float> samples)
{
    const MainloopLock lock(impl_->mainloop);
    if (pa_stream_get_state(impl_->stream) != PA_STREAM_READY)
        return fail(AudioPlayerError{"the sound server closed the playback stream: " + impl_->contextError()});
    if (samples.empty())
        return {};
    // Dropping the reference does not cancel the flush; nothing here waits for its answer.
    if (pa_operation* flush = pa_stream_flush(impl_->stream, nullptr, nullptr))
        pa_operation_unref(flush);
    impl_->lastPlayed = 0;
    if (pa_stream_write(impl_->stream, samples.data(), samples.size_bytes(), nullptr, 0, PA_SEEK_RELATIVE) < 0)
        return fail(AudioPlayerError{"could not write to the playback stream: " + impl_->contextError()});
    // Set rather than added to, because the flush above began a new count.
    impl_->framesWritten = samples.size_bytes() / impl_->bytesPerFrame;
    impl_->drainedOnce = false;
    // Start at once instead of waiting until the prebuffer fills: a cue may be shorter.
    if (pa_operation* trigger = pa_stream_trigger(impl_->stream, nullptr, nullptr))
        pa_operation_unref(trigger);
    return {};
}

std::size_t AudioPlayer::waitWritable()
{
    const MainloopLock lock(impl_->mainloop);
    for (;;) {
        // The flag is checked before sleeping, so an interruption that came while nobody was
        // waiting still ends the next wait. Clearing it makes each interruption end one wait only.
        if (impl_->waitInterrupted) {
            impl_->waitInterrupted = false;
            return 0;
        }
        if (pa_stream_get_state(impl_->stream) != PA_STREAM_READY)
            return 0;
        const std::size_t writable = pa_stream_writable_size(impl_->stream);
        if (writable == static_cast<std::size_t>(-1))
            return 0;
        // Room for less than one whole frame is not reported, since 0 would look like an
        // interruption or a failure. Otherwise the size is rounded down: 8820 bytes at 4 bytes a
        // frame give 2205 frames.
        if (writable >= impl_->bytesPerFrame)
            return writable / impl_->bytesPerFrame;
        // The write request and state callbacks signal the loop.
        pa_threaded_mainloop_wait(impl_->mainloop);
    }
}

void AudioPlayer::interruptWait()
{
    const MainloopLock lock(impl_->mainloop);
    // Set under the lock, so it cannot slip in between the check in waitWritable() and its sleep,
    // where the signal would be lost.
    impl_->waitInterrupted = true;
    signalMainloop(impl_->mainloop);
}

Result<void, AudioPlayerError> AudioPlayer::write(std::span<const float> samples)
{
    const MainloopLock lock(impl_->mainloop);
    if (pa_stream_get_state(impl_->stream) != PA_STREAM_READY)
        return fail(AudioPlayerError{"the sound server closed the playback stream: " + impl_->contextError()});
    if (samples.empty())
        return {};
    if (pa_stream_write(impl_->stream, samples.data(), samples.size_bytes(), nullptr, 0, PA_SEEK_RELATIVE) < 0)
        return fail(AudioPlayerError{"could not write to the playback stream: " + impl_->contextError()});
    impl_->framesWritten += samples.size_bytes() / impl_->bytesPerFrame;
    // More sound is queued now, so an earlier drain's answer no longer covers everything written.
    impl_->drainedOnce = false;
    return {};
}

void AudioPlayer::playQueued()
{
    const MainloopLock lock(impl_->mainloop);
    if (pa_operation* trigger = pa_stream_trigger(impl_->stream, nullptr, nullptr))
        pa_operation_unref(trigger);
    // The server's latency report may stay a little above zero once all is played: the
    // drain's answer says when everything queued has been heard.
    const auto drained = [](pa_stream*, int success, void* data) {
        // Runs on PulseAudio's thread with the lock already held, so the counters are changed
        // without taking it again. An unsuccessful drain still counts as answered, but
        // playedSeconds() then stays with the latency.
        auto* impl = static_cast<Impl*>(data);
        ++impl->drainsAnswered;
        impl->lastDrainHeard = success != 0;
        signalMainloop(impl->mainloop);
    };
    if (pa_operation* drain = pa_stream_drain(impl_->stream, drained, impl_.get())) {
        pa_operation_unref(drain);
        // Counted only when the request was issued; otherwise no answer would come and the two
        // counts could never meet. The lock held here keeps the answer from being counted before
        // the request.
        ++impl_->drainsAsked;
        impl_->drainedOnce = true;
    }
}

void AudioPlayer::setCorked(bool corked)
{
    // Only the stream is paused or resumed. The frame count and the drain state stay, so the
    // played time carries on from where it was.
    const MainloopLock lock(impl_->mainloop);
    if (pa_operation* cork = pa_stream_cork(impl_->stream, corked ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(cork);
}

void AudioPlayer::flush()
{
    const MainloopLock lock(impl_->mainloop);
    if (pa_operation* flush = pa_stream_flush(impl_->stream, nullptr, nullptr))
        pa_operation_unref(flush);
    // The drain counters are not reset: answers to drains asked for earlier may still arrive and
    // must match their requests. Clearing drainedOnce keeps those answers from being applied to
    // the new sound.
    impl_->framesWritten = 0;
    impl_->lastPlayed = 0;
    impl_->drainedOnce = false;
}

double AudioPlayer::playedSeconds() const
{
    const MainloopLock lock(impl_->mainloop);
    const double written = static_cast<double>(impl_->framesWritten) / impl_->sampleRate;
    // Everything has been heard once the newest drain was answered with success and nothing was
    // written since, so the latency is not consulted.
    if (impl_->drainedOnce && impl_->drainsAnswered == impl_->drainsAsked && impl_->lastDrainHeard)
        return impl_->lastPlayed = written;
    pa_usec_t latency = 0;
    int negative = 0;
    // Right after a flush the server's timing is out of date until it answers again.
    if (pa_stream_get_latency(impl_->stream, &latency, &negative) == 0) {
        // What has been written but not heard yet. With 22050 frames written at 44100 Hz and a
        // latency of 100000 microseconds, 0.5 - 0.1 gives 0.4 seconds played. A negative latency
        // counts as nothing queued.
        const double queued = negative ? 0.0 : static_cast<double>(latency) / PA_USEC_PER_SEC;
        // The clamp keeps a latency longer than the written sound from giving a negative time.
        impl_->lastPlayed = std::clamp(written - queued, 0.0, written);
    }
    // Without a usable latency the last known time is repeated, which is 0 after a flush.
    return impl_->lastPlayed;
}
