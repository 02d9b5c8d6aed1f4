#include "Platform/Audio/AudioCapture.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr pa_usec_t kFragmentUsec = 20000;

}   // namespace

struct AudioCapture::Impl {
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    std::string device;
    SampleHandler onSamples;
    FailureHandler onFailure;
    bool stopping = false;   // guarded by the main loop lock
    bool failed = false;     // guarded by the main loop lock
    // The earliest time the next fragment can have been captured; guarded by the main loop lock.
    std::chrono::nanoseconds nextTimestamp{};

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
        if (stopping || failed)
            return;
        failed = true;
        if (onFailure)
            onFailure(message);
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
            // The newest byte waiting was captured just now, so this fragment started `backlog`
            // ago. The server's latency figure is no use here: monitors of virtual sinks and
            // generated sources hand over whole buffers at once.
            const auto backlogTime = std::chrono::nanoseconds(
                static_cast<std::int64_t>(backlog / (sizeof(float) * kChannelCount)) * 1000000000 / kSampleRate);
            const auto duration = std::chrono::nanoseconds(
                static_cast<std::int64_t>(bytes / (sizeof(float) * kChannelCount)) * 1000000000 / kSampleRate);
            // Sources that generate their sound hand it over ahead of time, a whole buffer
            // at once: the first fragment then seems older than the stream itself.
            const auto estimate = std::chrono::steady_clock::now().time_since_epoch() - backlogTime;
            const auto timestamp = std::max(estimate, nextTimestamp);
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

const std::string& AudioCapture::deviceName() const { return impl_->device; }

Result<std::unique_ptr<AudioCapture>, AudioCaptureError> AudioCapture::start(AudioInput input, SampleHandler onSamples,
                                                                            FailureHandler onFailure)
{
    std::unique_ptr<AudioCapture> capture(new AudioCapture());
    Impl& d = *capture->impl_;
    d.onSamples = std::move(onSamples);
    d.onFailure = std::move(onFailure);
    d.stopping = true;   // failures before the stream runs are returned, not reported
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
    // Nothing the stream delivers was captured before it was asked for.
    d.nextTimestamp = std::chrono::steady_clock::now().time_since_epoch();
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
    d.stopping = false;
    return capture;
}
