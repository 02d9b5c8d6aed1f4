/*
 * Builds one movie out of several files: the first video track of each segment, and on request its
 * first audio track, is joined end to end without re-encoding, then separate audio tracks are laid
 * over the timeline. An extra track is copied packet by packet when the request allows it and the
 * container takes its codec, otherwise it is re-encoded to 48 kHz stereo AAC. All streams are made
 * before the header is written, since packets can follow only after it. Segments share a running
 * video end and last decode times, so they must be copied in order. Failure or cancelling ends in
 * removal of the output.
 */
#include "Platform/Media/MovieRemuxer.h"

#include "Platform/Media/FfmpegHandles.h"
#include "Platform/Media/FilterGraph.h"
#include "Platform/Media/MediaInput.h"
#include "Platform/Media/MediaReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kAacRate = 48000;
constexpr int kAacChannels = 2;

MediaError mediaError(const std::filesystem::path& file, const std::string& what, int code)
{
    return {file.string(), what + ": " + ffmpegErrorText(code)};
}

// Opens a file and probes its streams. The probe matters because later steps read codec
// parameters, frame rate and duration, which some formats reveal only once packets have been read.
Result<MediaInput, MediaError> openInput(const std::filesystem::path& file)
{
    Result<MediaInput, MediaError> opened = openMediaInput(file);
    if (!opened)
        return fail(opened.error());
    MediaInput input = std::move(*opened);
    const int rc = avformat_find_stream_info(input.get(), nullptr);
    if (rc < 0)
        return fail(mediaError(file, "Could not read the tracks", rc));
    return input;
}

// Index of the stream that is number `ordinal`, from zero, among those of one type, or -1. The
// count drops only on a stream of the right type: with video, audio, audio and ordinal 1, stream 1
// lowers it to 0 and stream 2 is returned.
int nthStream(const AVFormatContext* input, AVMediaType type, int ordinal)
{
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (input->streams[i]->codecpar->codec_type == type && ordinal-- == 0)
            return static_cast<int>(i);
    return -1;
}

// Holds the state of a single job. The cursors and the progress count are not reset, so one object
// serves one run(). Any early return may leave the output half written, and the destructor then
// releases it.
class Remux {
public:
    Remux(const RemuxRequest& request, const std::function<bool(double)>& progress)
        : request_(request), progress_(progress)
    {
    }

    ~Remux()
    {
        if (output_) {
            // The format context does not close a file opened with avio_open, so that comes first.
            // After a completed run `pb` is already null and this is skipped.
            if (output_->pb)
                avio_closep(&output_->pb);
            avformat_free_context(output_);
        }
    }

    Result<RemuxResult, MediaError> run()
    {
        const char* formatName = request_.container == MovieContainer::quickTime ? "mov" : "mp4";
        int rc = avformat_alloc_output_context2(&output_, nullptr, formatName, request_.output.c_str());
        if (rc < 0 || !output_)
            return fail(mediaError(request_.output, "Could not make the movie", rc));

        // Sources are opened before the output file is, so an unreadable segment fails the job
        // before anything is written.
        for (const auto& file : request_.segments) {
            auto input = openInput(file);
            if (!input)
                return fail(input.error());
            segments_.push_back(std::move(*input));
        }
        // The first segment that has a track supplies the output stream's parameters; later
        // segments add their packets to that same stream.
        for (const auto& segment : segments_) {
            const int v = nthStream(segment.get(), AVMEDIA_TYPE_VIDEO, 0);
            if (v >= 0 && !videoOut_)
                if (auto made = copyStream(segment->streams[v], videoOut_); !made)
                    return fail(made.error());
            const int a = nthStream(segment.get(), AVMEDIA_TYPE_AUDIO, 0);
            // Audio counts only from a segment that also has video, because copySegment passes
            // over a segment without any.
            if (request_.segmentAudio && v >= 0 && a >= 0 && !audioOut_)
                if (auto made = copyStream(segment->streams[a], audioOut_); !made)
                    return fail(made.error());
        }
        if (!videoOut_)
            return fail(MediaError{request_.output.string(), "No segment has a video track"});

        for (const auto& track : request_.audioTracks)
            if (auto prepared = prepareAudio(track); !prepared)
                return fail(prepared.error());

        rc = avio_open(&output_->pb, request_.output.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0)
            return fail(mediaError(request_.output, "Could not open", rc));
        // With faststart the muxer moves the index to the front of the file while writing the
        // trailer, so playback can begin before the whole file has been loaded.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "movflags", "+faststart", 0);
        rc = avformat_write_header(output_, &options);
        av_dict_free(&options);
        if (rc < 0)
            return fail(mediaError(request_.output, "Could not write the movie header", rc));

        // Each segment and each extra track is one equal unit of progress, whatever its length. A
        // video stream exists by now, so there is at least one segment and report() never divides
        // by zero.
        units_ = static_cast<double>(segments_.size() + audio_.size());
        for (std::size_t i = 0; i < segments_.size(); ++i) {
            auto copied = copySegment(*segments_[i]);
            if (!copied)
                return fail(copied.error());
            if (!*copied)
                return cancelled();
            ++done_;
        }
        for (auto& track : audio_) {
            // prepareAudio left an encoder only on tracks that have to be re-encoded, so its
            // presence picks the path here and fills audioTrackEncoded below.
            auto written = track.encoder ? encodeAudio(track) : copyAudio(track);
            if (!written)
                return fail(written.error());
            if (!*written)
                return cancelled();
            ++done_;
        }
        rc = av_write_trailer(output_);
        if (rc < 0)
            return fail(mediaError(request_.output, "Could not finish the movie", rc));
        avio_closep(&output_->pb);

        RemuxResult result;
        // The cursor counts ticks of the video stream's time base: 180000 ticks of 1/90000 give 2
        // seconds.
        result.videoSeconds = static_cast<double>(videoCursor_) * av_q2d(videoOut_->time_base);
        for (const auto& track : audio_)
            result.audioTrackEncoded.push_back(track.encoder != nullptr);
        return result;
    }

private:
    // An extra track between its preparation and its writing. `out` belongs to the output context;
    // a null `encoder` means the packets are copied from `input`. An encoded track is read through
    // a MediaReader of its own, and `input` has then served only to find the stream and its codec.
    struct AudioTrack {
        RemuxAudioTrack request;
        MediaInput input;
        int stream = -1;
        AVStream* out = nullptr;
        std::unique_ptr<AVCodecContext, CodecFree> encoder;
    };

    Result<void, MediaError> copyStream(const AVStream* in, AVStream*& out)
    {
        out = avformat_new_stream(output_, nullptr);
        if (!out)
            return fail(MediaError{request_.output.string(), "Out of memory"});
        int rc = avcodec_parameters_copy(out->codecpar, in->codecpar);
        if (rc < 0)
            return fail(mediaError(request_.output, "Could not copy a track", rc));
        // A tag from the source container may not be valid in this one; zero lets the muxer choose
        // its own.
        out->codecpar->codec_tag = 0;
        // This is a request to the muxer, which may settle on another time base when the header is
        // written. Packet times are therefore converted to the stream's `time_base` as it stands
        // after that.
        out->time_base = in->time_base;
        return {};
    }

    Result<void, MediaError> prepareAudio(const RemuxAudioTrack& request)
    {
        AudioTrack track;
        track.request = request;
        auto input = openInput(request.file);
        if (!input)
            return fail(input.error());
        track.input = std::move(*input);
        track.stream = nthStream(track.input.get(), AVMEDIA_TYPE_AUDIO, request.audioTrack);
        if (track.stream < 0)
            return fail(MediaError{request.file.string(), "No audio track " + std::to_string(request.audioTrack)});
        const AVStream* in = track.input->streams[track.stream];
        // The query answers 1 for yes, 0 for no and a negative value when it cannot tell. Anything
        // but a clear yes leads to AAC.
        const bool carried = avformat_query_codec(output_->oformat, in->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 1;
        if (request.codec == RemuxAudioTrack::Codec::copyWhenCarried && carried) {
            if (auto made = copyStream(in, track.out); !made)
                return fail(made.error());
            audio_.push_back(std::move(track));
            return {};
        }
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            return fail(MediaError{request.file.string(), "No AAC encoder"});
        track.encoder.reset(avcodec_alloc_context3(codec));
        AVCodecContext* e = track.encoder.get();
        // Planar float, one plane per channel, is why encodeAudio has to split the interleaved
        // samples it reads.
        e->sample_fmt = AV_SAMPLE_FMT_FLTP;
        e->sample_rate = kAacRate;
        av_channel_layout_default(&e->ch_layout, kAacChannels);
        e->bit_rate = request_.aacBitRate;
        // One tick is one sample frame, so a frame's pts is simply a count of samples.
        e->time_base = {1, kAacRate};
        // Containers with this flag store the codec's setup data once in their header. The encoder
        // has to know before it is opened.
        if (output_->oformat->flags & AVFMT_GLOBALHEADER)
            e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int rc = avcodec_open2(e, codec, nullptr);
        if (rc < 0)
            return fail(mediaError(request.file, "Could not open the AAC encoder", rc));
        track.out = avformat_new_stream(output_, nullptr);
        if (!track.out)
            return fail(MediaError{request_.output.string(), "Out of memory"});
        // Done after the encoder is opened, because opening it produces the setup data and frame
        // size that the stream's parameters carry.
        avcodec_parameters_from_context(track.out->codecpar, e);
        track.out->time_base = e->time_base;
        audio_.push_back(std::move(track));
        return {};
    }

    // Cancelling is a successful Result with its own outcome, so callers can tell it from an
    // error.
    Result<RemuxResult, MediaError> cancelled()
    {
        RemuxResult result;
        result.outcome = RemuxResult::Outcome::cancelled;
        return result;
    }

    // Reports overall progress from the share of the current unit; false asks the job to stop.
    // With 3 units, 1 done and half of the next, it passes (1 + 0.5) / 3 = 0.5. Without a callback
    // the job runs to its end.
    bool report(double withinUnit)
    {
        return !progress_ || progress_(std::min(1.0, (done_ + std::clamp(withinUnit, 0.0, 1.0)) / units_));
    }

    // The muxer takes over the packet's data and leaves the packet blank, so the read and encode
    // loops reuse one packet without unreferencing it. Fields needed afterwards must be read
    // before this call.
    Result<void, MediaError> write(AVPacket* packet)
    {
        const int rc = av_interleaved_write_frame(output_, packet);
        if (rc < 0)
            return fail(mediaError(request_.output, "Could not write", rc));
        return {};
    }

    // False when cancelled.
    Result<bool, MediaError> copySegment(AVFormatContext& segment)
    {
        const int v = nthStream(&segment, AVMEDIA_TYPE_VIDEO, 0);
        if (v < 0)
            return true;
        const int a = audioOut_ ? nthStream(&segment, AVMEDIA_TYPE_AUDIO, 0) : -1;
        const AVStream* vin = segment.streams[v];
        const double segmentSeconds = segment.duration > 0 ? segment.duration / double(AV_TIME_BASE) : 0;

        // Offsets keep decode times rising across the joins.
        const std::int64_t videoBase = videoCursor_;
        // The segment's audio starts from the video's end, not from the end of earlier audio, so
        // small differences in track length do not add up to drift. 180000 video ticks of 1/90000
        // become 96000 audio ticks of 1/48000.
        const std::int64_t audioBase = audioOut_ ? av_rescale_q(videoCursor_, videoOut_->time_base, audioOut_->time_base) : 0;
        // The lowest value marks a shift not yet chosen; the first packet of each stream sets it
        // for the whole segment.
        std::int64_t videoShift = std::numeric_limits<std::int64_t>::min();
        std::int64_t audioShift = std::numeric_limits<std::int64_t>::min();
        std::int64_t videoEnd = videoBase;
        // Length of one picture in output ticks: 30 frames a second at 1/90000 gives 3000. Zero
        // when the rate is unknown.
        const std::int64_t frameTicks = vin->avg_frame_rate.num > 0 && vin->avg_frame_rate.den > 0
                                            ? av_rescale_q(1, av_inv_q(vin->avg_frame_rate), videoOut_->time_base)
                                            : 0;
        std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
        int count = 0;
        for (;;) {
            int rc = av_read_frame(&segment, packet.get());
            if (rc == AVERROR_EOF)
                break;
            if (rc < 0)
                return fail(mediaError(segment.url, "Could not read", rc));
            const bool isVideo = packet->stream_index == v;
            const bool isAudio = a >= 0 && packet->stream_index == a;
            if (!isVideo && !isAudio) {
                av_packet_unref(packet.get());
                continue;
            }
            AVStream* out = isVideo ? videoOut_ : audioOut_;
            // Times go to the output's ticks first, since the shifts and last decode times are
            // counted in those.
            av_packet_rescale_ts(packet.get(), segment.streams[packet->stream_index]->time_base, out->time_base);
            std::int64_t& shift = isVideo ? videoShift : audioShift;
            std::int64_t& last = isVideo ? lastVideoDts_ : lastAudioDts_;
            if (shift == std::numeric_limits<std::int64_t>::min()) {
                const std::int64_t base = isVideo ? videoBase : audioBase;
                const std::int64_t first = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
                shift = base;
                // The muxer needs rising decode times, but a segment may start below zero or the
                // previous audio may overrun its video. With base 9000, a first time of -6000 and
                // a last of 6000, the packet would land on 3000; the shift becomes 12001 and it
                // lands on 6001. One shift for all packets keeps their spacing.
                if (last != std::numeric_limits<std::int64_t>::min() && first + shift <= last)
                    shift = last + 1 - first;
            }
            if (packet->pts != AV_NOPTS_VALUE)
                packet->pts += shift;
            if (packet->dts != AV_NOPTS_VALUE) {
                packet->dts += shift;
                last = packet->dts;
            }
            // A picture lasts until the next one; a packet that does not say how long lasts
            // one frame of the stream's rate, so the next segment follows its last picture
            // and the file's last picture is shown for its frame too.
            if (isVideo && packet->duration <= 0)
                packet->duration = frameTicks;
            // Pictures may arrive in decode order, so the last packet need not be the last one
            // shown. Pictures of 3000 ticks at 0, 9000, 3000 and 6000 end at 12000, which the
            // second packet sets.
            if (isVideo && packet->pts != AV_NOPTS_VALUE)
                videoEnd = std::max(videoEnd, packet->pts + packet->duration);
            packet->stream_index = out->index;
            // The byte position belonged to the source file; -1 marks it unknown.
            packet->pos = -1;
            if (auto written = write(packet.get()); !written)
                return fail(written.error());
            // Both kinds of packet are counted, so a report is made when a fiftieth packet happens
            // to be video. Without a known duration the segment reports at its end alone.
            if (++count % 50 == 0 && isVideo && segmentSeconds > 0) {
                const double at = (videoEnd - videoBase) * av_q2d(videoOut_->time_base);
                if (!report(at / segmentSeconds))
                    return false;
            }
        }
        // Video alone moves the cursor; audio running past it is handled by the next segment's
        // shift.
        videoCursor_ = videoEnd;
        return report(1.0);
    }

    // Copies the packets that start within the requested stretch and moves them to their place.
    // Packets stay whole, so both edges of the cut fall on packet boundaries. False when
    // cancelled.
    Result<bool, MediaError> copyAudio(AudioTrack& track)
    {
        const AVStream* in = track.input->streams[track.stream];
        const double start = std::max(0.0, track.request.sourceStart);
        // A negative length means up to the end of the file.
        const double end = track.request.length < 0 ? std::numeric_limits<double>::infinity()
                                                    : start + track.request.length;
        // Moves `start` in the source to `placeAt` in the movie. With placeAt 5, start 2 and ticks
        // of 1/48000 the shift is 144000, so a packet at 2 s lands at 5 s.
        const std::int64_t shift = std::llround((track.request.placeAt - start) / av_q2d(track.out->time_base));
        std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
        int count = 0;
        for (;;) {
            int rc = av_read_frame(track.input.get(), packet.get());
            if (rc == AVERROR_EOF)
                break;
            if (rc < 0)
                return fail(mediaError(track.request.file, "Could not read", rc));
            if (packet->stream_index != track.stream || packet->pts == AV_NOPTS_VALUE) {
                av_packet_unref(packet.get());
                continue;
            }
            const double t = packet->pts * av_q2d(in->time_base);
            // The microsecond of slack keeps a packet that starts exactly at `start` from being
            // lost to rounding. The end is exclusive.
            if (t < start - 1e-6 || t >= end) {
                av_packet_unref(packet.get());
                continue;
            }
            av_packet_rescale_ts(packet.get(), in->time_base, track.out->time_base);
            packet->pts += shift;
            if (packet->dts != AV_NOPTS_VALUE)
                packet->dts += shift;
            packet->stream_index = track.out->index;
            packet->pos = -1;
            if (auto written = write(packet.get()); !written)
                return fail(written.error());
            // An open-ended track has no share to report, so its progress, and with it the chance
            // to cancel, waits for the end.
            if (++count % 200 == 0 && std::isfinite(end) && !report((t - start) / (end - start)))
                return false;
        }
        return report(1.0);
    }

    // Decodes the requested stretch, regroups it into frames of the encoder's size and writes the
    // AAC packets. False when cancelled.
    Result<bool, MediaError> encodeAudio(AudioTrack& track)
    {
        auto opened = MediaReader::open(track.request.file);
        if (!opened)
            return fail(opened.error());
        MediaReader& reader = **opened;
        if (auto selected = reader.selectAudioTrack(track.request.audioTrack); !selected)
            return fail(selected.error());
        if (auto format = reader.setAudioOutput({kAacRate, kAacChannels}); !format)
            return fail(format.error());
        const double start = std::max(0.0, track.request.sourceStart);
        if (start > 0)
            if (auto sought = reader.seekAudio(MediaTimestamp::fromSeconds(start)); !sought)
                return fail(sought.error());
        // Length in sample frames, 1.5 s being 72000; the largest value stands for no limit.
        const std::int64_t wanted = track.request.length < 0
            ? std::numeric_limits<std::int64_t>::max()
            : static_cast<std::int64_t>(std::llround(track.request.length * kAacRate));
        const std::int64_t placed = std::llround(track.request.placeAt * kAacRate);

        AVCodecContext* e = track.encoder.get();
        // An encoder that names no frame size of its own gets 1024 samples at a time.
        const int frameSize = e->frame_size > 0 ? e->frame_size : 1024;
        std::vector<float> pending;
        std::int64_t taken = 0;
        std::int64_t sent = 0;
        std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
        std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());

        // Writes every packet the encoder has ready. EAGAIN means it wants more input and EOF that
        // it has been fully flushed; both are normal ends.
        auto drain = [&]() -> Result<void, MediaError> {
            for (;;) {
                int rc = avcodec_receive_packet(e, packet.get());
                if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                    return {};
                if (rc < 0)
                    return fail(mediaError(track.request.file, "Could not encode AAC", rc));
                av_packet_rescale_ts(packet.get(), e->time_base, track.out->time_base);
                packet->stream_index = track.out->index;
                if (auto written = write(packet.get()); !written)
                    return written;
            }
        };
        // Sends whole frames from `pending` and keeps the remainder for the next chunk; `flush`
        // sends that too, as a short last frame. 5000 floats are 2500 stereo frames: two sends of
        // 1024 leave 452 waiting.
        auto sendFrames = [&](bool flush) -> Result<void, MediaError> {
            while (pending.size() >= static_cast<std::size_t>(frameSize * kAacChannels)
                   || (flush && !pending.empty())) {
                const int n = std::min<int>(frameSize, static_cast<int>(pending.size() / kAacChannels));
                frame->nb_samples = n;
                frame->format = AV_SAMPLE_FMT_FLTP;
                frame->sample_rate = kAacRate;
                av_channel_layout_copy(&frame->ch_layout, &e->ch_layout);
                int rc = av_frame_get_buffer(frame.get(), 0);
                if (rc < 0)
                    return fail(mediaError(track.request.file, "Out of memory", rc));
                for (int c = 0; c < kAacChannels; ++c) {
                    auto* plane = reinterpret_cast<float*>(frame->data[c]);
                    for (int i = 0; i < n; ++i)
                        plane[i] = pending[static_cast<std::size_t>(i) * kAacChannels + c];
                }
                pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n) * kAacChannels);
                // Times come from the count of samples sent, not from the reader's timestamps, so
                // the encoded track is continuous from its place on.
                frame->pts = placed + sent;
                sent += n;
                rc = avcodec_send_frame(e, frame.get());
                // The encoder holds its own reference to the data. The frame has to be blank again
                // before the next buffer is allocated for it.
                av_frame_unref(frame.get());
                if (rc < 0)
                    return fail(mediaError(track.request.file, "Could not encode AAC", rc));
                if (auto drained = drain(); !drained)
                    return drained;
            }
            return {};
        };

        int count = 0;
        while (taken < wanted) {
            auto chunk = reader.readAudio();
            if (!chunk)
                return fail(chunk.error());
            if (!*chunk)
                break;
            const auto& samples = (*chunk)->samples;
            // The last chunk is cut to the sample frames still wanted, so the track has the
            // requested length even when a chunk runs past it.
            const std::int64_t frames = std::min<std::int64_t>(static_cast<std::int64_t>((*chunk)->frames()), wanted - taken);
            pending.insert(pending.end(), samples.begin(), samples.begin() + frames * kAacChannels);
            taken += frames;
            if (auto sentFrames = sendFrames(false); !sentFrames)
                return fail(sentFrames.error());
            if (++count % 100 == 0 && wanted != std::numeric_limits<std::int64_t>::max()
                && !report(static_cast<double>(taken) / wanted))
                return false;
        }
        // The order matters: the short last frame goes in first, then the null frame tells the
        // encoder that no more will come, and the final drain collects the packets it was still
        // holding.
        if (auto sentFrames = sendFrames(true); !sentFrames)
            return fail(sentFrames.error());
        int rc = avcodec_send_frame(e, nullptr);
        if (rc < 0)
            return fail(mediaError(track.request.file, "Could not encode AAC", rc));
        if (auto drained = drain(); !drained)
            return fail(drained.error());
        return report(1.0);
    }

    // Both are references, so the caller's request and callback must outlive this object.
    const RemuxRequest& request_;
    const std::function<bool(double)>& progress_;
    AVFormatContext* output_ = nullptr;
    std::vector<MediaInput> segments_;
    AVStream* videoOut_ = nullptr;
    AVStream* audioOut_ = nullptr;
    std::vector<AudioTrack> audio_;
    // End of the latest picture written so far, in ticks of the video output stream; the next
    // segment starts here.
    std::int64_t videoCursor_ = 0;
    // Last decode times written per stream, carried across segments; the lowest value means none
    // yet.
    std::int64_t lastVideoDts_ = std::numeric_limits<std::int64_t>::min();
    std::int64_t lastAudioDts_ = std::numeric_limits<std::int64_t>::min();
    double units_ = 1;
    double done_ = 0;
};

} // namespace

Result<RemuxResult, MediaError> remuxMovie(const RemuxRequest& request, const std::function<bool(double)>& progress)
{
    // The job lives inside the lambda so that its destructor has closed the output file before the
    // removal below.
    Result<RemuxResult, MediaError> result = [&] {
        Remux remux(request, progress);
        return remux.run();
    }();
    if (!result || result->outcome != RemuxResult::Outcome::completed) {
        std::error_code ignored;
        std::filesystem::remove(request.output, ignored);
    }
    return result;
}
