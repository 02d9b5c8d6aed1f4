#include "Platform/Audio/AudioCapture.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>

namespace {

constexpr pa_usec_t kFragmentUsec = 20000;
// A fragment that starts at most this much after the end of the one before follows it.
constexpr std::chrono::milliseconds kSteadyJitter{2};
// This much sound in a row, each fragment following the one before, makes a stream steady.
constexpr std::chrono::milliseconds kSteadyRun{60};

}   // namespace

struct AudioCapture::Impl {
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    std::string device;
    SampleHandler onSamples;
    FailureHandler onFailure;
    bool stopping = false;   // guarded by the main loop lock
    // Until start() returns: a failure is returned, not reported. Sound that comes meanwhile
    // (a server may hand a new stream seconds of it at once) is handed on all the same.
    bool opening = true;   // guarded by the main loop lock
    bool failed = false;     // guarded by the main loop lock
    // The end of the last fragment handed on, where the next one starts at the earliest;
    // guarded by the main loop lock.
    std::optional<std::chrono::nanoseconds> nextTimestamp;
    std::chrono::nanoseconds askedAt{};   // when the stream was asked for
    // How much sound has come in a row, each fragment no later than the end of the one
    // before (guarded by the main loop lock), and whether that has reached kSteadyRun.
    std::chrono::nanoseconds steadyRun{};
    std::mutex steadyMutex;
    std::condition_variable steadyChanged;
    bool steady = false;   // guarded by steadyMutex

    ~Impl() { shutDown(); }

    void shutDown()
    {
        if (!mainloop)
            return;
        pa_threaded_mainloop_lock(mainloop);
        stopping = true;
        pa_threaded_mainloop_unlock(mainloop);
        pa_threaded_mainloop_stop(mainloop);
        if (stream) {
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        pa_threaded_mainloop_free(mainloop);
        mainloop = nullptr;
    }

    std::string contextError() const { return pa_strerror(pa_context_errno(context)); }

    // On the main loop thread, with its lock held.
    void reportFailure(const std::string& message)
    {
        if (opening || stopping || failed)
            return;
        failed = true;
        if (onFailure)
            onFailure(message);
    }

    // When the first of the `backlog` bytes waiting to be read was captured. The server's
    // account of the stream's latency (the age of the oldest byte not read yet, with what
    // waits in the source, on the way and here) places it; it also stands for a source that
    // delivered sound it had captured before the stream was asked for, or a monitor that
    // hands sound over shortly before it is heard. Without it the newest byte waiting counts
    // as captured just now, though not before the stream was asked for (a generated source
    // hands over a whole buffer at once). Either way a fragment never starts before the end
    // of the one before: the track stays continuous and nothing is stamped twice.
    std::chrono::nanoseconds captureTime(std::chrono::nanoseconds now, std::size_t backlog, std::chrono::nanoseconds duration)
    {
        pa_usec_t latency = 0;
        int negative = 0;
        std::chrono::nanoseconds age;
        if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
            age = std::chrono::microseconds(static_cast<std::int64_t>(latency));
            if (negative)
                age = -age;
        } else {
            age = std::chrono::nanoseconds(static_cast<std::int64_t>(backlog / (sizeof(float) * kChannelCount)) * 1000000000
                                           / kSampleRate);
            age = std::min(age, now - askedAt);
        }
        const std::chrono::nanoseconds estimate = now - age;
        if (!nextTimestamp)
            return estimate;
        noteSteadiness(estimate <= *nextTimestamp + kSteadyJitter, duration);
        return std::max(estimate, *nextTimestamp);
    }

    // A new stream often starts with a burst or by skipping sound to catch up, while the
    // server's account of it settles; after that fragments follow one another.
    void noteSteadiness(bool followsTheLast, std::chrono::nanoseconds duration)
    {
        steadyRun = followsTheLast ? steadyRun + duration : std::chrono::nanoseconds{};
        if (steadyRun < kSteadyRun)
            return;
        std::lock_guard lock(steadyMutex);
        if (!steady) {
            steady = true;
            steadyChanged.notify_all();
        }
    }

    void readAvailable()
    {
        const void* data = nullptr;
        std::size_t bytes = 0;
        for (;;) {
            const std::size_t backlog = pa_stream_readable_size(stream);
            if (backlog == 0 || backlog == static_cast<std::size_t>(-1))
                return;
            if (pa_stream_peek(stream, &data, &bytes) < 0) {
                reportFailure("reading audio failed: " + contextError());
                return;
            }
            if (bytes == 0)
                return;
            const auto duration = std::chrono::nanoseconds(
                static_cast<std::int64_t>(bytes / (sizeof(float) * kChannelCount)) * 1000000000 / kSampleRate);
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            const std::chrono::nanoseconds timestamp = captureTime(now, backlog, duration);
            nextTimestamp = timestamp + duration;
            if (data && !stopping) {   // no data: a hole in the stream, nothing to hand on
                std::vector<float> samples(bytes / sizeof(float));
                std::memcpy(samples.data(), data, samples.size() * sizeof(float));
                onSamples(std::move(samples), timestamp);
            }
            pa_stream_drop(stream);
        }
    }
};

AudioCapture::AudioCapture() : impl_(std::make_unique<Impl>()) {}
AudioCapture::~AudioCapture() = default;

void AudioCapture::stop() { impl_->shutDown(); }

bool AudioCapture::waitUntilSteady(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(impl_->steadyMutex);
    return impl_->steadyChanged.wait_until(lock, deadline, [this] { return impl_->steady; });
}

const std::string& AudioCapture::deviceName() const { return impl_->device; }

Result<std::unique_ptr<AudioCapture>, AudioCaptureError> AudioCapture::start(AudioInput input, SampleHandler onSamples,
                                                                            FailureHandler onFailure)
{
    std::unique_ptr<AudioCapture> capture(new AudioCapture());
    Impl& d = *capture->impl_;
    d.onSamples = std::move(onSamples);
    d.onFailure = std::move(onFailure);
    d.mainloop = pa_threaded_mainloop_new();
    if (!d.mainloop)
        return fail(AudioCaptureError{"could not create the PulseAudio main loop"});
    d.context = pa_context_new(pa_threaded_mainloop_get_api(d.mainloop), "VelnorScreen capture");
    if (!d.context)
        return fail(AudioCaptureError{"could not create the PulseAudio context"});
    pa_context_set_state_callback(
        d.context,
        [](pa_context* context, void* user) {
            auto& impl = *static_cast<Impl*>(user);
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
                impl.reportFailure("the sound server went away");
            pa_threaded_mainloop_signal(impl.mainloop, 0);
        },
        &d);
    if (pa_context_connect(d.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return fail(AudioCaptureError{"no sound server: " + d.contextError()});
    if (pa_threaded_mainloop_start(d.mainloop) < 0)
        return fail(AudioCaptureError{"could not start the PulseAudio main loop"});

    pa_threaded_mainloop_lock(d.mainloop);
    struct Unlock {
        pa_threaded_mainloop* mainloop;
        ~Unlock() { pa_threaded_mainloop_unlock(mainloop); }
    } unlock{d.mainloop};
    while (pa_context_get_state(d.context) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(d.context)))
            return fail(AudioCaptureError{"no sound server: " + d.contextError()});
        pa_threaded_mainloop_wait(d.mainloop);
    }

    struct Lookup {
        Impl* impl;
        AudioInput input;
        std::string device;
        bool done = false;
    } lookup{&d, input};
    pa_operation* operation = pa_context_get_server_info(
        d.context,
        [](pa_context*, const pa_server_info* info, void* user) {
            auto& l = *static_cast<Lookup*>(user);
            if (info && l.input == AudioInput::systemAudio && info->default_sink_name)
                l.device = std::string(info->default_sink_name) + ".monitor";
            else if (info && l.input == AudioInput::microphone && info->default_source_name)
                l.device = info->default_source_name;
            l.done = true;
            pa_threaded_mainloop_signal(l.impl->mainloop, 0);
        },
        &lookup);
    if (!operation)
        return fail(AudioCaptureError{"cannot ask the sound server for its devices: " + d.contextError()});
    while (!lookup.done && PA_CONTEXT_IS_GOOD(pa_context_get_state(d.context)))
        pa_threaded_mainloop_wait(d.mainloop);
    pa_operation_unref(operation);
    if (lookup.device.empty())
        return fail(AudioCaptureError{input == AudioInput::systemAudio ? "the sound server has no default output"
                                                                       : "the sound server has no default input"});
    d.device = lookup.device;

    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kSampleRate, kChannelCount};
    d.stream = pa_stream_new(d.context, input == AudioInput::systemAudio ? "System audio" : "Microphone", &spec, nullptr);
    if (!d.stream)
        return fail(AudioCaptureError{"cannot create the recording stream: " + d.contextError()});
    pa_stream_set_state_callback(
        d.stream,
        [](pa_stream* stream, void* user) {
            auto& impl = *static_cast<Impl*>(user);
            const pa_stream_state_t state = pa_stream_get_state(stream);
            if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
                impl.reportFailure("the recording stream of '" + impl.device + "' ended: " + impl.contextError());
            pa_threaded_mainloop_signal(impl.mainloop, 0);
        },
        &d);
    pa_stream_set_read_callback(
        d.stream, [](pa_stream*, std::size_t, void* user) { static_cast<Impl*>(user)->readAvailable(); }, &d);
    pa_buffer_attr attributes;
    std::memset(&attributes, 0xff, sizeof attributes);   // (uint32_t)-1: the server's choice
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentUsec, &spec));
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE
                                                      | PA_STREAM_INTERPOLATE_TIMING);
    d.askedAt = std::chrono::steady_clock::now().time_since_epoch();
    if (pa_stream_connect_record(d.stream, d.device.c_str(), &attributes, flags) < 0)
        return fail(AudioCaptureError{"cannot record from '" + d.device + "': " + d.contextError()});
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(d.stream);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state))
            return fail(AudioCaptureError{"cannot record from '" + d.device + "': " + d.contextError()});
        pa_threaded_mainloop_wait(d.mainloop);
    }
    d.opening = false;
    return capture;
}
