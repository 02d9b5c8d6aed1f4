/*
 * Changes the tempo of float audio by running it through a textual libavfilter graph. Creation
 * splits the speed into factors and joins them into the graph description. Pushing wraps samples
 * in a timestamped frame, and pulling collects the frames that are ready into one vector. Both
 * directions share a single AVFrame, so pulling releases it after each use.
 */
#include "Platform/Media/AudioTempo.h"

#include "Platform/Media/FfmpegHandles.h"
#include "Platform/Media/FilterGraph.h"

#include <fmt/format.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <cmath>
#include <cstring>

struct AudioTempo::Impl {
    std::unique_ptr<FilterGraph> graph;
    std::unique_ptr<AVFrame, FrameFree> frame{av_frame_alloc()};
    AudioOutput format;
    std::int64_t pushed = 0;   // frames handed in, the next one's pts
};

AudioTempo::AudioTempo() : impl_(std::make_unique<Impl>()) {}
AudioTempo::~AudioTempo() = default;

// Takes out factors of 0.5 or 2 until the rest fits: 5 gives 2, 2, 1.25 and 0.2 gives 0.5, 0.5,
// 0.8. A speed of 1 still yields one factor. The speed must be positive and finite, since dividing
// 0 or infinity would never end the loops; create() checks this first.
std::vector<double> atempoChain(double speed)
{
    std::vector<double> chain;
    while (speed < 0.5) {
        chain.push_back(0.5);
        speed /= 0.5;
    }
    while (speed > 2.0) {
        chain.push_back(2.0);
        speed /= 2.0;
    }
    chain.push_back(speed);
    return chain;
}

Result<std::unique_ptr<AudioTempo>, MediaError> AudioTempo::create(double speed, AudioOutput format)
{
    if (!(std::isfinite(speed) && speed > 0) || format.sampleRate < 1 || format.channels < 1)
        return fail(MediaError{{}, "Invalid tempo or audio format"});
    std::unique_ptr<AudioTempo> tempo(new AudioTempo());
    Impl& d = *tempo->impl_;
    if (!d.frame)
        return fail(MediaError{{}, "Out of memory"});
    d.format = format;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, format.channels);
    char layoutName[64] = {};
    av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
    av_channel_layout_uninit(&layout);
    std::string description;
    // Each factor ends in a comma because the aformat step always follows. fmt writes a decimal
    // point whatever the locale, as the filter syntax requires.
    for (double factor : atempoChain(speed))
        description += fmt::format("atempo={:.6f},", factor);
    // Forces packed float in the input's layout, which lets pull() read all channels from the
    // first data plane.
    description += fmt::format("aformat=sample_fmts=flt:channel_layouts={}", layoutName);
    Result<std::unique_ptr<FilterGraph>, MediaError> graph = FilterGraph::create(
        FilterGraph::Kind::audio,
        fmt::format("sample_rate={}:sample_fmt=flt:channel_layout={}:time_base=1/{}", format.sampleRate, layoutName,
                    format.sampleRate),
        description, {});
    if (!graph)
        return fail(graph.error());
    d.graph = std::move(*graph);
    return tempo;
}

Result<void, MediaError> AudioTempo::push(std::span<const float> interleaved)
{
    Impl& d = *impl_;
    const std::size_t frames = interleaved.size() / d.format.channels;
    if (frames == 0)
        return {};
    AVFrame* in = d.frame.get();
    in->format = AV_SAMPLE_FMT_FLT;
    in->sample_rate = d.format.sampleRate;
    av_channel_layout_default(&in->ch_layout, d.format.channels);
    in->nb_samples = static_cast<int>(frames);
    if (av_frame_get_buffer(in, 0) < 0)
        return fail(MediaError{{}, "Out of memory"});
    std::memcpy(in->data[0], interleaved.data(), frames * d.format.channels * sizeof(float));
    // The source's time base is 1/sampleRate, so the timestamp is the number of frames pushed
    // before: after a first push of 1024 frames, the second starts at 1024.
    in->pts = d.pushed;
    d.pushed += static_cast<std::int64_t>(frames);
    return d.graph->push(in);
}

// A null frame marks the end of the input.
Result<void, MediaError> AudioTempo::finish() { return impl_->graph->push(nullptr); }

Result<std::vector<float>, MediaError> AudioTempo::pull()
{
    Impl& d = *impl_;
    std::vector<float> out;
    // Runs until the graph has no frame ready; an error drops what this call had gathered.
    for (;;) {
        Result<bool, MediaError> got = d.graph->pull(d.frame.get());
        if (!got)
            return fail(got.error());
        if (!*got)
            return out;
        const auto* samples = reinterpret_cast<const float*>(d.frame->data[0]);
        out.insert(out.end(), samples, samples + static_cast<std::size_t>(d.frame->nb_samples) * d.format.channels);
        av_frame_unref(d.frame.get());
    }
}
