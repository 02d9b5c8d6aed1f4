/*
 * Re-encodes a movie as a list of spans, each at its own speed, by writing a textual filter graph
 * for the picture and one for the sound and passing decoded frames through them into one writer.
 * Picture and sound come from two readers on the same file. The main loop is driven by the
 * picture: each decoded frame is pushed, the graph is drained, and each picture that comes out
 * first pulls the sound up to a little past its own time. One AVFrame carries data in both
 * directions for both graphs, so its contents must be copied out and released before the next use.
 */
#include "Platform/Media/MovieRetimer.h"

#include "Platform/Media/FilterGraph.h"
#include "Platform/Media/MediaReader.h"

#include <fmt/format.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <chrono>
#include <cmath>
#include <cstring>

namespace {

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// The reader's output, the audio graph's input and the writer's track all use this rate and
// channel count. They must agree, because samples are copied between them as raw floats.
constexpr int kRate = 48000;
constexpr int kChannels = 2;

// Rounds to the nearest nanosecond: 2/3 s gives 666666667, where a plain cast would give
// 666666666.
std::chrono::nanoseconds nanoseconds(double seconds)
{
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
}

// Fixed notation with a dot, so 1/3 becomes 0.333333. An exponent or a decimal comma could be
// misread in a graph description, where commas separate filters.
std::string number(double value) { return fmt::format("{:.6f}", value); }

// For spans 0–4 at speed 1 and 4–10 at speed 2, the picture's text splits into s0 and s1, trims
// and retimes them into r0 and r1, then joins those with concat=n=2:v=1:a=0. The first input and
// the last output stay unlabelled, as the graph's open ends.
std::string graphDescription(const std::vector<RetimeSpan>& spans, bool audio)
{
    const std::size_t n = spans.size();
    // A filter output feeds only one input, so each span needs its own copy of the stream.
    std::string text = fmt::format("{}={}", audio ? "asplit" : "split", n);
    for (std::size_t i = 0; i < n; ++i)
        text += fmt::format("[s{}]", i);
    text += ";";
    for (std::size_t i = 0; i < n; ++i) {
        const RetimeSpan& s = spans[i];
        if (audio) {
            // Trimming keeps the source's timestamps, so they are shifted to start at zero before
            // the tempo change and the join.
            text += fmt::format("[s{}]atrim=start={}:end={},asetpts=PTS-STARTPTS", i, number(s.start), number(s.end));
            for (double factor : atempoChain(s.speed))
                text += ",atempo=" + number(factor);
        } else {
            // Dividing the time by the speed moves a frame 3 s into a span at speed 2 to 1.5 s.
            text += fmt::format("[s{}]trim=start={}:end={},setpts=(PTS-STARTPTS)/{}", i, number(s.start),
                                number(s.end), number(s.speed));
        }
        text += fmt::format("[r{}];", i);
    }
    for (std::size_t i = 0; i < n; ++i)
        text += fmt::format("[r{}]", i);
    text += fmt::format("concat=n={}:v={}:a={}", n, audio ? 0 : 1, audio ? 1 : 0);
    return text;
}

} // namespace

// Speed 5 gives 2, 2, 1.25 and speed 0.2 gives 0.5, 0.5, 0.8. The speed must be above zero, since
// halving steps never bring zero or a negative value up to 0.5.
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
    // The remainder is added even when it is 1, so the chain is never empty.
    chain.push_back(speed);
    return chain;
}

Result<void, MediaError> retimeMovie(const std::filesystem::path& input, const std::filesystem::path& output,
                                     const std::vector<RetimeSpan>& spans, MovieWriterSettings settings)
{
    if (spans.empty())
        return fail(MediaError{input.string(), "No spans to retime"});
    auto videoReader = MediaReader::open(input);
    if (!videoReader)
        return fail(videoReader.error());
    MediaReader& video = **videoReader;
    if (!video.videoTrack())
        return fail(MediaError{input.string(), "No video track"});
    const QSize size(settings.width, settings.height);
    if (auto set = video.setVideoOutput({size, FrameOrientation::upright}); !set)
        return fail(set.error());

    // Stays null when the input has no sound; the audio graph and the track count below follow
    // from that.
    std::unique_ptr<MediaReader> audio;
    if (video.audioTrack()) {
        auto opened = MediaReader::open(input);
        if (!opened)
            return fail(opened.error());
        audio = std::move(*opened);
        if (auto set = audio->setAudioOutput({kRate, kChannels}); !set)
            return fail(set.error());
    }

    // The time base is microseconds, which the main loop's pts must match.
    auto videoGraph = FilterGraph::create(
        FilterGraph::Kind::video,
        fmt::format("video_size={}x{}:pix_fmt=bgra:time_base=1/1000000:pixel_aspect=1/1", size.width(), size.height()),
        graphDescription(spans, false), input.string());
    if (!videoGraph)
        return fail(videoGraph.error());
    std::unique_ptr<FilterGraph> audioGraph;
    if (audio) {
        auto made = FilterGraph::create(
            FilterGraph::Kind::audio,
            fmt::format("sample_rate={}:sample_fmt=flt:channel_layout=stereo:time_base=1/{}", kRate, kRate),
            graphDescription(spans, true), input.string());
        if (!made)
            return fail(made.error());
        audioGraph = std::move(*made);
    }

    // `settings` was passed by value, so the caller's copy keeps its own audio fields.
    settings.audioTrackCount = audio ? 1 : 0;
    settings.audioSampleRate = kRate;
    settings.audioChannelCount = kChannels;
    settings.realTime = false;
    auto created = MovieWriter::create(output, settings);
    if (!created)
        return fail(MediaError{output.string(), created.error().message});
    MovieWriter& writer = **created;
    if (auto started = writer.startWriting(); !started)
        return fail(MediaError{output.string(), started.error().message});
    writer.startSession(std::chrono::nanoseconds(0));

    FramePtr frame(av_frame_alloc());
    bool audioInputEnded = !audio;
    // Output seconds up to which sound has been handed to the writer.
    double audioOut = 0;
    auto writeFailed = [&]() { return MediaError{output.string(), "Could not write: " + writer.errorDescription()}; };

    // Filtered audio up to output time `until`, feeding the audio graph as it asks.
    auto pumpAudio = [&](double until) -> Result<void, MediaError> {
        while (audioGraph && !audioGraph->ended() && audioOut < until) {
            auto got = audioGraph->pull(frame.get());
            if (!got)
                return fail(got.error());
            if (*got) {
                const double at = audioGraph->seconds(frame->pts);
                std::vector<float> samples(static_cast<std::size_t>(frame->nb_samples) * kChannels);
                std::memcpy(samples.data(), frame->data[0], samples.size() * sizeof(float));
                // 1024 samples placed at 2 s move this to about 2.0213 s.
                audioOut = at + static_cast<double>(frame->nb_samples) / kRate;
                av_frame_unref(frame.get());
                if (!writer.appendAudio(0, std::move(samples), nanoseconds(at)))
                    return fail(writeFailed());
                continue;
            }
            if (audioGraph->ended())
                break;
            // The end has already been pushed and nothing came out, so another turn could not make
            // progress.
            if (audioInputEnded)
                break;
            auto chunk = audio->readAudio();
            if (!chunk)
                return fail(chunk.error());
            if (!*chunk) {
                audioInputEnded = true;
                // A null push marks the end of input, letting the filters release what they still
                // hold; the loop then goes on pulling.
                if (auto pushed = audioGraph->push(nullptr); !pushed)
                    return pushed;
                continue;
            }
            AVFrame* in = frame.get();
            in->format = AV_SAMPLE_FMT_FLT;
            in->sample_rate = kRate;
            av_channel_layout_default(&in->ch_layout, kChannels);
            in->nb_samples = static_cast<int>((*chunk)->frames());
            if (av_frame_get_buffer(in, 0) < 0)
                return fail(MediaError{input.string(), "Out of memory"});
            std::memcpy(in->data[0], (*chunk)->samples.data(), (*chunk)->samples.size() * sizeof(float));
            // Multiplying before dividing keeps the fraction of a second: 1001 ticks at 30000 per
            // second become sample 1601, not 0.
            in->pts = (*chunk)->time.ticks * kRate / (*chunk)->time.ticksPerSecond;
            if (auto pushed = audioGraph->push(in); !pushed)
                return pushed;
        }
        return {};
    };

    // One pushed frame may yield no picture or several, so this pulls until the graph has nothing
    // ready.
    auto drainVideo = [&]() -> Result<void, MediaError> {
        for (;;) {
            auto got = (*videoGraph)->pull(frame.get());
            if (!got)
                return fail(got.error());
            if (!*got)
                return {};
            const double at = (*videoGraph)->seconds(frame->pts);
            QImage image(frame->width, frame->height, QImage::Format_ARGB32_Premultiplied);
            // Copied row by row, because the frame's rows may be padded to a different stride than
            // the image's.
            for (int y = 0; y < frame->height; ++y)
                std::memcpy(image.scanLine(y), frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0],
                            static_cast<std::size_t>(frame->width) * 4);
            // Must come before pumpAudio, which reuses the same frame; the picture already lives
            // in `image`.
            av_frame_unref(frame.get());
            // Sound goes in half a second ahead of the picture, so the two tracks advance together
            // in the writer.
            if (auto pumped = pumpAudio(at + 0.5); !pumped)
                return pumped;
            if (!writer.appendVideo(std::move(image), nanoseconds(at)))
                return fail(writeFailed());
        }
    };

    for (;;) {
        auto next = video.readVideoFrame();
        if (!next)
            return fail(next.error());
        if (!*next) {
            // Ends the picture's input, so the drain that follows collects the last frames.
            if (auto pushed = (*videoGraph)->push(nullptr); !pushed)
                return pushed;
            if (auto drained = drainVideo(); !drained)
                return drained;
            break;
        }
        const QImage& image = (*next)->image;
        AVFrame* in = frame.get();
        in->format = AV_PIX_FMT_BGRA;
        in->width = image.width();
        in->height = image.height();
        if (av_frame_get_buffer(in, 0) < 0)
            return fail(MediaError{input.string(), "Out of memory"});
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(in->data[0] + static_cast<std::ptrdiff_t>(y) * in->linesize[0], image.constScanLine(y),
                        static_cast<std::size_t>(image.width()) * 4);
        const MediaTimestamp t = (*next)->time;
        in->pts = t.ticks * 1000000 / t.ticksPerSecond;
        if (auto pushed = (*videoGraph)->push(in); !pushed)
            return pushed;
        if (auto drained = drainVideo(); !drained)
            return drained;
    }
    // Sound may outlast the last picture; an infinite limit runs the audio graph to its end before
    // the file is finished.
    if (auto pumped = pumpAudio(std::numeric_limits<double>::infinity()); !pumped)
        return pumped;
    if (auto finished = writer.finishWriting(); !finished)
        return fail(MediaError{output.string(), finished.error().message});
    return {};
}
