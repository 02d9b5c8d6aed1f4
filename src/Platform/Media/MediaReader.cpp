/*
 * Turns a movie file's video and audio tracks into timed pictures and chunks of float samples
 * through FFmpeg. open() builds the track list; a track's decoder is opened by its first read or
 * seek, and both decoders pull packets from one demuxer through decodeNext(). Video frames leave
 * through deliver() still unconverted, with the wanted size and rotation attached, and
 * VideoFrameConverter makes the BGRA picture from them as a separate step. Sound goes through a
 * resampler whose output is counted to give chunks their times. pendingVideo and lastShown carry
 * the video position between calls, so a video seek has to drop both.
 */
#include "Platform/Media/MediaReader.h"

#include "Platform/Media/FfmpegHandles.h"
#include "Platform/Media/MediaInput.h"
#include "Platform/Media/MediaThreads.h"
#include "Platform/Media/ScalerPicture.h"
#include "Platform/Media/YuvToBgra.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// swr_free() takes the address of the pointer and nulls it; here that is only this call's own
// copy.
struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using SharedFrame = std::shared_ptr<const AVFrame>;

// Makes a decoded frame read-only and shared: lastShown, the frame handed out and a converter's
// lastFrame may all refer to one picture without copying it, and the last of them to go frees it.
// The const is cast away in the deleter only because av_frame_free() wants a mutable pointer.
SharedFrame shared(FramePtr frame)
{
    return SharedFrame(frame.release(), [](const AVFrame* f) {
        AVFrame* owned = const_cast<AVFrame*>(f);
        av_frame_free(&owned);
    });
}

// How far ahead of the frame returned last decodedVideoFrameAt() decodes on instead of seeking.
constexpr int kForwardDecodeSeconds = 2;

// Keeps the time exact by folding the numerator into the ticks: 30 ticks of 1001/30000 become
// 30030 ticks at 30000 a second, which is 1.001 s.
MediaTimestamp timestampIn(std::int64_t value, AVRational base)
{
    return {value * base.num, base.den};
}

// The reverse of timestampIn(), but rounded to the nearest tick of the stream, so the result can
// lie up to half a tick to either side of the time asked for.
std::int64_t ticksIn(MediaTimestamp time, AVRational base)
{
    return av_rescale_q(time.ticks, AVRational{1, time.ticksPerSecond}, base);
}

// Clockwise degrees, a multiple of 90, that show the stream upright.
int rotationOf(const AVStream* stream)
{
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    // A stream without a display matrix, or with one that yields no angle (NaN, below), is shown
    // as stored.
    if (!matrix)
        return 0;
    const double counterClockwise = av_display_rotation_get(matrix);
    if (std::isnan(counterClockwise))
        return 0;
    // FFmpeg's angle is counterclockwise, so it is negated, then brought into 0 to 3 quarter
    // turns; the extra + 4 is there because % keeps a negative sign. An angle of 90 gives -1
    // quarter turns, then 3, so 270 degrees clockwise; -90 gives 1, so 90.
    const long quarterTurns = std::lround(-counterClockwise / 90.0);
    return static_cast<int>(((quarterTurns % 4) + 4) % 4) * 90;
}

// Copies what callers need out of the stream, so that a track's description stands without FFmpeg
// types. An unknown or zero duration is left unset, which open() relies on when it looks for the
// longest track.
MediaTrackInfo describe(const AVStream* stream)
{
    const AVCodecParameters* par = stream->codecpar;
    MediaTrackInfo info;
    info.index = stream->index;
    info.codecName = avcodec_get_name(par->codec_id);
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        info.duration = timestampIn(stream->duration, stream->time_base);
    // The first of the two tags that is present and not empty names the track; an empty
    // handler_name therefore still lets the title through.
    for (const char* key : {"handler_name", "title"})
        if (const AVDictionaryEntry* entry = av_dict_get(stream->metadata, key, nullptr, 0); entry && *entry->value) {
            info.name = entry->value;
            break;
        }
    switch (par->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        info.kind = MediaTrackKind::video;
        // The size as stored, before any rotation: a track of 1920x1080 with 90 degrees is shown
        // as 1080x1920.
        info.size = QSize(par->width, par->height);
        info.rotationDegrees = rotationOf(stream);
        break;
    case AVMEDIA_TYPE_AUDIO:
        info.kind = MediaTrackKind::audio;
        info.sampleRate = par->sample_rate;
        info.channels = par->ch_layout.nb_channels;
        break;
    default:
        info.kind = MediaTrackKind::other;
        break;
    }
    return info;
}

} // namespace

// Shrinks to fit while keeping the proportions, and never enlarges since the scale starts at 1. A
// bound of zero or less leaves that side free: 1920x1080 within 1280x0 gives a scale of 2/3 and
// 1280x720.
QSize fittedSize(QSize source, QSize bounds)
{
    if (source.isEmpty())
        return source;
    double scale = 1.0;
    if (bounds.width() > 0)
        scale = std::min(scale, double(bounds.width()) / source.width());
    if (bounds.height() > 0)
        scale = std::min(scale, double(bounds.height()) / source.height());
    // A very flat or narrow source could round down to nothing: 4000x2 within a width of 100
    // scales its height to 0.05, which is held at 1.
    return QSize(std::max(1, int(std::lround(source.width() * scale))),
                 std::max(1, int(std::lround(source.height() * scale))));
}

// Decoding state of one track: the codec and whether it has been told the input ended.
struct TrackDecoder {
    // Set together with a successfully opened codec; -1 until then, so code that indexes the
    // streams with it must run after openDecoder().
    int stream = -1;
    std::unique_ptr<AVCodecContext, CodecFree> codec;
    // Set once the end of the input has been sent to the codec, and cleared by seek(), which also
    // empties the codec so that it accepts packets again.
    bool flushing = false;
};

struct MediaReader::Impl {
    std::filesystem::path path;
    MediaInput format;
    std::vector<MediaTrackInfo> tracks;
    std::optional<MediaTimestamp> duration;
    std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
    // The one frame both decoders decode into. Its contents have to be moved out or used up before
    // the next decodeNext(), which overwrites them.
    FramePtr frame{av_frame_alloc()};

    TrackDecoder video;
    VideoOutput videoOutput;
    std::unique_ptr<VideoFrameConverter> converter;   // made on first use
    FramePtr pendingVideo;        // decoded past a videoFrameAt() target, returned next
    SharedFrame lastShown;        // the frame returned last

    TrackDecoder audio;
    AudioOutput audioOutput;
    std::unique_ptr<SwrContext, SwrFree> resampler;
    // Unset until the first frame after a start, a seek or a change of output format; that frame's
    // timestamp then sets it, and from there it advances by the samples produced.
    std::optional<std::int64_t> audioPosition;   // next output frame, in output-rate frames
    std::int64_t audioDropUntil = INT64_MIN;     // output frames before this are discarded
    bool audioFinished = false;
    int audioOrdinal = 0;                         // which audio track, in the file's audio-track order

    MediaError error(std::string message) const { return {path.string(), std::move(message)}; }
    MediaError error(const std::string& what, int code) const { return error(what + ": " + ffmpegErrorText(code)); }

    // The ordinal counts tracks of this kind only, since it is decremented only when the kind
    // matches: with video, audio, audio, ordinal 1 of audio is the third track. The pointer stays
    // good as long as the reader, because the list is filled in open() and not changed later.
    const MediaTrackInfo* nthTrack(MediaTrackKind kind, int ordinal) const
    {
        for (const MediaTrackInfo& t : tracks)
            if (t.kind == kind && ordinal-- == 0)
                return &t;
        return nullptr;
    }

    const MediaTrackInfo* firstTrack(MediaTrackKind kind) const
    {
        return nthTrack(kind, kind == MediaTrackKind::audio ? audioOrdinal : 0);
    }

    // Opens the codec once; later calls return at once. The audio ordinal and the video decoder's
    // thread count are therefore read only by the call that opens it, and have to be set before
    // the first read or seek.
    Result<void, MediaError> openDecoder(TrackDecoder& decoder, MediaTrackKind kind)
    {
        if (decoder.codec)
            return {};
        const MediaTrackInfo* track = firstTrack(kind);
        if (!track)
            return fail(error(kind == MediaTrackKind::video ? "No video track" : "No audio track"));
        const AVStream* stream = format->streams[track->index];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec)
            return fail(error("No decoder for " + track->codecName));
        decoder.codec.reset(avcodec_alloc_context3(codec));
        if (!decoder.codec)
            return fail(error("Out of memory"));
        int rc = avcodec_parameters_to_context(decoder.codec.get(), stream->codecpar);
        if (rc >= 0) {
            // Packets carry bare tick counts; the codec needs their unit whenever it adjusts
            // timestamps itself.
            decoder.codec->pkt_timebase = stream->time_base;
            // Sound leaves the count to FFmpeg (0). Video takes the caller's count when one is
            // set, and otherwise the figure MediaThreads gives.
            decoder.codec->thread_count = kind != MediaTrackKind::video ? 0
                                          : videoOutput.decoderThreads > 0 ? videoOutput.decoderThreads
                                                                           : MediaThreads::ffmpeg();
            rc = avcodec_open2(decoder.codec.get(), codec, nullptr);
        }
        if (rc < 0) {
            // A codec that failed to open must not stay here: the check at the top would take it
            // for a ready one on the next call.
            decoder.codec.reset();
            return fail(error("Could not open the " + track->codecName + " decoder", rc));
        }
        decoder.stream = track->index;
        return {};
    }

    // Packets of other streams are dropped as they are read, so the demuxer is told to skip
    // them: reading a recording's sound then passes over its picture's data instead of
    // copying hundreds of megabytes a minute only to free them.
    void keepOnly(int stream)
    {
        // Called before each packet is read, so the loop over the streams runs only when reading
        // changes from one track to another.
        if (stream == keptStream)
            return;
        for (unsigned i = 0; i < format->nb_streams; ++i)
            format->streams[i]->discard = static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        keptStream = stream;
    }
    // The stream the discard flags were last set for; -1 matches no stream, so the first read sets
    // them.
    int keptStream = -1;

    // Decodes the decoder's next frame into `frame`: true for a frame, false once drained.
    Result<bool, MediaError> decodeNext(TrackDecoder& decoder)
    {
        // Frames are taken out before another packet goes in, since one packet may yield several
        // frames or none. A packet is read only when the codec asks for more input (EAGAIN), and
        // the loop repeats until a frame, the end or an error comes out.
        for (;;) {
            int rc = avcodec_receive_frame(decoder.codec.get(), frame.get());
            if (rc >= 0)
                return true;
            if (rc == AVERROR_EOF)
                return false;
            if (rc != AVERROR(EAGAIN))
                return fail(error("Could not decode", rc));
            // No more input can come after the end was sent, so a codec that still asks for some
            // has nothing left to give.
            if (decoder.flushing)
                return false;
            keepOnly(decoder.stream);
            rc = av_read_frame(format.get(), packet.get());
            if (rc == AVERROR_EOF) {
                // An empty packet tells the codec that the input is over. It then gives up the
                // frames it was holding back for reordering or threading, so the loop goes on
                // receiving; stopping here would lose the movie's last frames.
                avcodec_send_packet(decoder.codec.get(), nullptr);
                decoder.flushing = true;
                continue;
            }
            if (rc < 0)
                return fail(error("Could not read", rc));
            // A packet of another stream, already buffered when the discard flags changed, may
            // still arrive; it is dropped here, and rc stays at the successful read's value.
            if (packet->stream_index == decoder.stream)
                rc = avcodec_send_packet(decoder.codec.get(), packet.get());
            // Released whether or not it was sent, since the next read fills the same packet; the
            // codec keeps its own reference to the data it needs.
            av_packet_unref(packet.get());
            // A damaged packet costs its frames only; the next key frame decodes again.
            if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA)
                return fail(error("Could not decode", rc));
        }
    }

    // Moves the shared demuxer to a point from which the target can be decoded, usually a key
    // frame before it, so callers decode on from there to the exact time. It knows nothing of
    // pendingVideo, lastShown or the resampler: whoever calls it resets those.
    Result<void, MediaError> seek(TrackDecoder& decoder, MediaTimestamp time)
    {
        const AVStream* stream = format->streams[decoder.stream];
        const std::int64_t target = ticksIn(time, stream->time_base);
        // The upper limit equal to the target asks for a point at or before it. Where there is
        // none, as with a target before the first key frame, the second try accepts a later point.
        int rc = avformat_seek_file(format.get(), decoder.stream, INT64_MIN, target, target, 0);
        if (rc < 0)
            rc = avformat_seek_file(format.get(), decoder.stream, INT64_MIN, target, INT64_MAX, 0);
        if (rc < 0)
            return fail(error("Could not seek", rc));
        // Frames and references from the old position must not mix with packets from the new one.
        // This also ends the drained state, so reading works again after the end was reached.
        avcodec_flush_buffers(decoder.codec.get());
        decoder.flushing = false;
        return {};
    }

    // Prefers FFmpeg's estimate, which covers frames that carry no timestamp or a broken one. The
    // result can still be AV_NOPTS_VALUE, and callers have to check for it before comparing.
    std::int64_t framePts(const AVFrame* f) const
    {
        return f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    }

    // The next video frame (a held-back one first); nullptr once the track has ended.
    Result<FramePtr, MediaError> nextVideoFrame()
    {
        // Moving it out leaves pendingVideo empty, so a held-back frame is returned once and
        // decoding then goes on right after it.
        if (pendingVideo)
            return std::move(pendingVideo);
        auto decoded = decodeNext(video);
        if (!decoded)
            return fail(decoded.error());
        if (!*decoded)
            return FramePtr{};
        FramePtr next(av_frame_alloc());
        if (!next)
            return fail(error("Out of memory"));
        // Hands the picture over without copying pixels and leaves the shared frame blank for the
        // next decode.
        av_frame_move_ref(next.get(), frame.get());
        return next;
    }

    // Every video frame goes out through here, which keeps lastShown in step with what the caller
    // saw. Rotation and size are only noted on the frame, as videoOutput stands now; a later
    // setVideoOutput() does not change frames already delivered. A frame without a timestamp is
    // given time 0.
    DecodedVideoFrame deliver(SharedFrame shown)
    {
        DecodedVideoFrame decoded;
        const AVStream* stream = format->streams[video.stream];
        const std::int64_t pts = framePts(shown.get());
        decoded.time = timestampIn(pts == AV_NOPTS_VALUE ? 0 : pts, stream->time_base);
        decoded.rotationDegrees_ =
            videoOutput.orientation == FrameOrientation::upright ? firstTrack(MediaTrackKind::video)->rotationDegrees : 0;
        decoded.size_ = videoOutput.size;
        decoded.picture_ = shown;
        lastShown = std::move(shown);
        return decoded;
    }

    // Adds the conversion to a decoding result: an error and the end of the track pass through
    // unchanged, and only a real frame reaches the converter.
    Result<std::optional<VideoFrame>, MediaError> converted(Result<std::optional<DecodedVideoFrame>, MediaError> decoded)
    {
        if (!decoded)
            return fail(decoded.error());
        if (!*decoded)
            return std::optional<VideoFrame>{};
        if (!converter)
            converter = std::make_unique<VideoFrameConverter>(path);
        Result<VideoFrame, MediaError> frame = converter->convert(**decoded);
        if (!frame)
            return fail(frame.error());
        return std::optional<VideoFrame>{std::move(*frame)};
    }

    // Turns one decoded frame into interleaved float samples at the output rate. The resampler is
    // made from the first frame it meets and lives across calls, because it holds back samples
    // that belong to the next chunk. An empty optional means that this frame gave no output yet,
    // not that the track ended.
    Result<std::optional<AudioChunk>, MediaError> convertAudio(AVFrame* source)
    {
        AVChannelLayout layout;
        av_channel_layout_default(&layout, audioOutput.channels);
        if (!resampler) {
            SwrContext* created = nullptr;
            int rc = swr_alloc_set_opts2(&created, &layout, AV_SAMPLE_FMT_FLT, audioOutput.sampleRate,
                                         &source->ch_layout, static_cast<AVSampleFormat>(source->format),
                                         source->sample_rate, 0, nullptr);
            resampler.reset(created);
            // A normalised matrix: a downmix averages the channels instead of summing them.
            if (rc >= 0)
                rc = av_opt_set_double(resampler.get(), "rematrix_maxval", 1.0, 0);
            if (rc >= 0)
                rc = swr_init(resampler.get());
            if (rc < 0) {
                // A half-made resampler would be taken as ready by the next frame, so it goes
                // before the error is returned.
                resampler.reset();
                av_channel_layout_uninit(&layout);
                return fail(error("Could not convert the audio", rc));
            }
        }
        av_channel_layout_uninit(&layout);

        const std::int64_t pts = framePts(source);
        // Only the first frame's timestamp is used, changed to output frames: 96000 ticks of
        // 1/48000 at an output rate of 44100 give 88200. Counting on from there makes each chunk
        // start exactly where the one before it ended, free of rounding between timestamps.
        if (!audioPosition) {
            const AVStream* stream = format->streams[audio.stream];
            audioPosition = pts == AV_NOPTS_VALUE
                ? 0
                : av_rescale_q(pts, stream->time_base, AVRational{1, audioOutput.sampleRate});
        }
        return resample(source ? source->nb_samples : 0, source ? source->extended_data : nullptr);
    }

    // Runs the resampler on `count` input frames (none: drain its delay) into one chunk.
    Result<std::optional<AudioChunk>, MediaError> resample(int count, uint8_t* const* input)
    {
        // An upper bound that includes the samples held back inside the resampler. The buffer is
        // made that large and cut to what was really produced; with no input, a bound of zero
        // means nothing is left to drain.
        const int room = swr_get_out_samples(resampler.get(), count);
        if (room <= 0)
            return std::optional<AudioChunk>{};
        AudioChunk chunk;
        chunk.sampleRate = audioOutput.sampleRate;
        chunk.channels = audioOutput.channels;
        chunk.samples.resize(std::size_t(room) * chunk.channels);
        // The output format is interleaved, so all channels go into a single plane.
        uint8_t* output[1] = {reinterpret_cast<uint8_t*>(chunk.samples.data())};
        const int produced = swr_convert(resampler.get(), output, room,
                                         const_cast<const uint8_t**>(input), count);
        if (produced < 0)
            return fail(error("Could not convert the audio", produced));
        chunk.samples.resize(std::size_t(produced) * chunk.channels);

        std::int64_t start = audioPosition.value_or(0);
        // Advances by everything produced, before any of it is dropped; otherwise the time of
        // later chunks would slip by the dropped part.
        audioPosition = start + produced;
        // Cuts off what lies before a seek's target. With a target of 48000, a chunk of 1024
        // frames starting at 47500 loses 500 frames (times the channels in samples) and starts at
        // 48000; one that ends before the target loses everything and comes back as empty.
        if (start < audioDropUntil) {
            const std::int64_t drop = std::min<std::int64_t>(audioDropUntil - start, produced);
            chunk.samples.erase(chunk.samples.begin(), chunk.samples.begin() + drop * chunk.channels);
            start += drop;
        }
        if (chunk.samples.empty())
            return std::optional<AudioChunk>{};
        chunk.time = {start, audioOutput.sampleRate};
        return std::optional<AudioChunk>{std::move(chunk)};
    }
};

namespace {

// A YUV or grey picture converts to BGRA with every alpha 255; turning it by quarter turns
// only moves pixels. An RGB format may carry a padding byte that a conversion copies as it
// is, and a palette may hold transparent entries, so neither is said to be opaque.
bool opaqueWhenConverted(const AVPixFmtDescriptor* descriptor)
{
    // Any of these flags rules a format out. yuv420p has none of them and counts as opaque;
    // yuva420p has the alpha flag and does not.
    constexpr auto notYuv = AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL
                            | AV_PIX_FMT_FLAG_BITSTREAM;
    return descriptor && descriptor->nb_components > 0 && (descriptor->flags & notYuv) == 0;
}

} // namespace

// Holds what is worth keeping from one conversion to the next: the scaler, a few pictures to write
// into, and the last result. All of it changes during convert() without a lock, so one converter
// must not be used by two threads at once.
struct VideoFrameConverter::Impl {
    std::filesystem::path source;
    std::unique_ptr<SwsContext, SwsFree> scaler;
    // What `scaler` was made for: source size and format, output size.
    QSize scalerFrom;
    int scalerFormat = -1;
    QSize scalerTo;
    // The colours `scaler` was told last: setting them again rebuilds its tables.
    std::optional<std::pair<int, bool>> scalerColors;
    std::vector<QImage> pictures;   // earlier results, reused once no one else holds them
    std::size_t kept = 3;           // how many of them at most
    VideoFrameConverter::PictureSource pictureSource;   // set: pictures come from it, none are kept
    DecodedVideoFrame lastFrame;    // the frame converted last, and its result
    VideoFrame lastResult;

    MediaError error(std::string message) const { return {source.string(), std::move(message)}; }

    // The scaler from `from` in `format` to `to`, made again only when one of them changes.
    SwsContext* scalerFor(QSize from, AVPixelFormat format, QSize to)
    {
        // The output format and the scaling method are fixed, so the two sizes and the source
        // format tell whether the scaler still fits.
        if (scaler && from == scalerFrom && format == scalerFormat && to == scalerTo)
            return scaler.get();
        scaler.reset(sws_alloc_context());
        if (!scaler)
            return nullptr;
        SwsContext* made = scaler.get();
        const bool set = av_opt_set_int(made, "srcw", from.width(), 0) >= 0
                         && av_opt_set_int(made, "srch", from.height(), 0) >= 0
                         && av_opt_set_int(made, "src_format", format, 0) >= 0
                         && av_opt_set_int(made, "dstw", to.width(), 0) >= 0
                         && av_opt_set_int(made, "dsth", to.height(), 0) >= 0
                         && av_opt_set_int(made, "dst_format", AV_PIX_FMT_BGRA, 0) >= 0
                         && av_opt_set_int(made, "sws_flags", SWS_BICUBIC, 0) >= 0;
        if (!set || sws_init_context(made, nullptr, nullptr) < 0) {
            // With the scaler gone the check above cannot match, so a failure is tried afresh on
            // the next call instead of returning an unusable scaler.
            scaler.reset();
            return nullptr;
        }
        scalerFrom = from;
        scalerFormat = format;
        scalerTo = to;
        // A new scaler starts with default colours; forgetting the old ones makes convert() set
        // them again.
        scalerColors.reset();
        return made;
    }

    // A picture of this size and format nobody else holds, taken out of the kept ones so
    // that writing to it copies nothing; a new one when there is none.
    QImage picture(QSize size, QImage::Format format)
    {
        if (pictureSource)
            return pictureSource(size, format, kScalerSpillBytes);
        // QImage shares its pixels between copies, and isDetached() is true when this is the only
        // one left. Moving it out of the list keeps it so: if a copy stayed behind, the first
        // bits() would duplicate the whole picture.
        for (auto kept = pictures.begin(); kept != pictures.end(); ++kept)
            if (kept->isDetached() && kept->size() == size && kept->format() == format) {
                QImage taken = std::move(*kept);
                pictures.erase(kept);
                return taken;
            }
        return scalerPicture(size, format);
    }

    // Keeps a converted picture for reuse once its users let it go.
    void keep(const QImage& picture)
    {
        if (pictureSource)
            return;
        // When the list is full, an idle picture makes room, one that picture() passed over for
        // this size or format. If all are still in use, the new one is simply not kept, and a
        // limit of 0 keeps none at all.
        if (pictures.size() >= kept) {
            const auto idle = std::find_if(pictures.begin(), pictures.end(), [](const QImage& i) { return i.isDetached(); });
            if (idle == pictures.end())
                return;
            pictures.erase(idle);
        }
        pictures.push_back(picture);
    }
};

VideoFrameConverter::VideoFrameConverter(std::filesystem::path source, std::size_t kept) : impl_(std::make_unique<Impl>())
{
    impl_->source = std::move(source);
    impl_->kept = kept;
}

VideoFrameConverter::VideoFrameConverter(std::filesystem::path source, PictureSource pictures)
    : impl_(std::make_unique<Impl>())
{
    // The source hands out every recyclable picture, so reuse is its business, and both picture()
    // and keep() leave the list alone.
    impl_->source = std::move(source);
    impl_->kept = 0;
    impl_->pictureSource = std::move(pictures);
}

VideoFrameConverter::~VideoFrameConverter() = default;

// Offers the decoded planes as they are, without conversion, but only where reading them as
// limited-range BT.601 at their stored size shows what convert() would. Any rotation, other size,
// odd side, full range or other colour space gives nullopt, and the caller has to use convert().
std::optional<I420Planes> DecodedVideoFrame::i420() const
{
    if (!picture_ || rotationDegrees_ != 0)
        return std::nullopt;
    const AVFrame* picture = picture_.get();
    const QSize stored(picture->width, picture->height);
    // An unspecified colour space counts as BT.601 because convert() falls back to the same
    // default coefficients for it.
    const bool bt601 = picture->colorspace == AVCOL_SPC_UNSPECIFIED || picture->colorspace == AVCOL_SPC_BT470BG
                       || picture->colorspace == AVCOL_SPC_SMPTE170M;
    // The stride of 4 bytes a pixel is that of a tightly packed BGRA picture, as no real picture
    // exists to ask here.
    if (picture->format != AV_PIX_FMT_YUV420P || picture->color_range == AVCOL_RANGE_JPEG || !bt601
        || (size_ && *size_ != stored) || stored.width() % 2 != 0 || stored.height() % 2 != 0
        || !YuvToBgra::takesScalerCase(stored.width(), stored.height(), 4 * stored.width()))
        return std::nullopt;
    I420Planes planes;
    // The planes point into the decoded frame's memory; holding the frame keeps them valid for as
    // long as the result lives.
    planes.owner = picture_;
    planes.frame = picture_;
    planes.size = stored;
    for (int p = 0; p < 3; ++p) {
        planes.data[p] = picture->data[p];
        planes.strides[p] = picture->linesize[p];
    }
    return planes;
}

Result<VideoFrame, MediaError> VideoFrameConverter::convert(const DecodedVideoFrame& frame)
{
    Impl& d = *impl_;
    if (!frame.picture_)
        return fail(d.error("Could not convert the video frame"));
    // The same frame asked for again at the same size and rotation costs nothing. Comparing
    // picture pointers is enough, since lastFrame holds its picture and no other frame can take
    // that address meanwhile.
    if (frame.picture_ == d.lastFrame.picture_ && frame.rotationDegrees_ == d.lastFrame.rotationDegrees_
        && frame.size_ == d.lastFrame.size_)
        return d.lastResult;
    // Cleared before a picture is chosen: lastResult shares its pixels with a kept picture, which
    // would otherwise never look idle. It also means a failed conversion leaves no result behind
    // that could be returned later.
    d.lastFrame = {};
    d.lastResult = {};

    const AVFrame* source = frame.picture_.get();
    const int rotation = frame.rotationDegrees_;
    const QSize stored(source->width, source->height);
    // The size asked for is that of the upright picture, while scaling runs before turning. A
    // stored 1920x1080 frame turned by 90 degrees and wanted at 540x960 is scaled to 960x540
    // first, and the turn then makes it 540x960.
    const QSize shown = rotation % 180 == 0 ? stored : stored.transposed();
    const QSize wanted = frame.size_.value_or(shown);
    const QSize scaled = rotation % 180 == 0 ? wanted : wanted.transposed();
    const auto sourceFormat = static_cast<AVPixelFormat>(source->format);

    // The YUVJ formats mean full range by themselves, whatever the frame's range field says.
    const bool fullRange = source->color_range == AVCOL_RANGE_JPEG || sourceFormat == AV_PIX_FMT_YUVJ420P
        || sourceFormat == AV_PIX_FMT_YUVJ422P || sourceFormat == AV_PIX_FMT_YUVJ444P;
    const int colorspace = source->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : source->colorspace;

    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(sourceFormat);
    const bool hasAlpha = descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA);
    // Pictures with alpha (premultiplied after the conversion) and turned ones (copied when
    // turned) are not worth keeping.
    const bool recycled = !hasAlpha && rotation == 0;
    // With alpha the converter writes plain, not premultiplied, colours, so the picture is first
    // labelled ARGB32 and changed further down; labelling it premultiplied here would make that
    // step do nothing.
    QImage image = recycled ? d.picture(scaled, QImage::Format_ARGB32_Premultiplied)
                            : scalerPicture(scaled, hasAlpha ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return fail(d.error("Out of memory"));
    // Unscaled 4:2:0 (nearly every movie) is converted by our own code where it gives the
    // scaler's very bytes, in less time; the rest goes through the scaler.
    const bool scalersConverter = (sourceFormat == AV_PIX_FMT_YUV420P || sourceFormat == AV_PIX_FMT_YUVJ420P)
                                  && scaled == stored
                                  && YuvToBgra::takesScalerCase(stored.width(), stored.height(), int(image.bytesPerLine()));
    const int planeStrides[3] = {source->linesize[0], source->linesize[1], source->linesize[2]};
    // Worked out on both paths, since finishRows() needs the same factors as the full conversion
    // to match the pixels beside it.
    const YuvToBgra::Factors factors = YuvToBgra::factors(sws_getCoefficients(colorspace), fullRange);
    if (scalersConverter && YuvToBgra::fasterThanScaler()) {
        YuvToBgra::convert(source->data, planeStrides, stored.width(), stored.height(), factors, image.bits(),
                           int(image.bytesPerLine()));
    } else {
        SwsContext* scaler = d.scalerFor(stored, sourceFormat, scaled);
        if (!scaler)
            return fail(d.error("Could not convert the video frame"));
        // An unset value differs from any pair, so a fresh scaler always gets its colours. The
        // numbers that follow are neutral: full-range output, no brightness change, and contrast
        // and saturation of 1 in 16.16 fixed point.
        if (d.scalerColors != std::pair(colorspace, fullRange)) {
            sws_setColorspaceDetails(scaler, sws_getCoefficients(colorspace), fullRange,
                                     sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
            d.scalerColors = std::pair(colorspace, fullRange);
        }
        uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
        int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(scaler, source->data, source->linesize, 0, stored.height(), planes, strides);
        // At some widths its converter leaves the last pixels of every row unwritten.
        if (scalersConverter)
            YuvToBgra::finishRows(source->data, planeStrides, stored.width(), stored.height(), factors, image.bits(),
                                  int(image.bytesPerLine()));
    }
    if (hasAlpha)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    // With y running downwards a positive angle turns clockwise, the same sense as
    // rotationDegrees_.
    if (rotation != 0)
        image = image.transformed(QTransform().rotate(rotation));
    // Has to come before the picture is moved into the result, as the list needs its own reference
    // to it.
    if (recycled)
        d.keep(image);

    d.lastFrame = frame;
    d.lastResult = VideoFrame{std::move(image), frame.time, opaqueWhenConverted(descriptor)};
    return d.lastResult;
}

MediaReader::MediaReader() : impl_(std::make_unique<Impl>()) {}
MediaReader::~MediaReader() = default;

// Opens the file and reads enough of it to describe the streams, but opens no decoder: a track
// that cannot be decoded fails at its first read, not here. On any failure the half-built reader
// is released with everything it holds.
Result<std::unique_ptr<MediaReader>, MediaError> MediaReader::open(const std::filesystem::path& path)
{
    std::unique_ptr<MediaReader> reader(new MediaReader());
    Impl& d = *reader->impl_;
    d.path = path;
    if (!d.packet || !d.frame)
        return fail(d.error("Out of memory"));

    Result<MediaInput, MediaError> input = openMediaInput(path);
    if (!input)
        return fail(input.error());
    d.format = std::move(*input);
    AVFormatContext* context = d.format.get();
    const int rc = avformat_find_stream_info(context, nullptr);
    if (rc < 0)
        return fail(d.error("Could not read the stream information", rc));

    for (unsigned i = 0; i < context->nb_streams; ++i)
        d.tracks.push_back(describe(context->streams[i]));
    // The container's own duration wins. Without one, the longest known track stands in: tracks of
    // 9.5 s and 10 s give 10 s. If no track knows its length, the duration stays unset.
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0) {
        d.duration = MediaTimestamp{context->duration, AV_TIME_BASE};
    } else {
        for (const MediaTrackInfo& track : d.tracks)
            if (track.duration && (!d.duration || track.duration->seconds() > d.duration->seconds()))
                d.duration = track.duration;
    }
    return reader;
}

const std::filesystem::path& MediaReader::path() const { return impl_->path; }
const std::vector<MediaTrackInfo>& MediaReader::tracks() const { return impl_->tracks; }
std::optional<MediaTimestamp> MediaReader::duration() const { return impl_->duration; }
const MediaTrackInfo* MediaReader::videoTrack() const { return impl_->firstTrack(MediaTrackKind::video); }
const MediaTrackInfo* MediaReader::audioTrack() const { return impl_->firstTrack(MediaTrackKind::audio); }

Result<void, MediaError> MediaReader::selectAudioTrack(int ordinal)
{
    if (ordinal < 0 || !impl_->nthTrack(MediaTrackKind::audio, ordinal))
        return fail(impl_->error("No audio track " + std::to_string(ordinal)));
    // Choosing the track already in use is still allowed after reading began; only a real change
    // is refused, as the open codec belongs to the old track.
    if (impl_->audio.codec && ordinal != impl_->audioOrdinal)
        return fail(impl_->error("The audio track is chosen before reading"));
    impl_->audioOrdinal = ordinal;
    return {};
}

// Size and orientation apply to frames delivered from now on and can change between reads; the
// decoder's thread count counts only if it is set before the first one. No size means the
// picture's own, while a given but empty size is refused.
Result<void, MediaError> MediaReader::setVideoOutput(const VideoOutput& output)
{
    if (!videoTrack())
        return fail(impl_->error("No video track"));
    if (output.size && output.size->isEmpty())
        return fail(impl_->error("Empty video output size"));
    impl_->videoOutput = output;
    return {};
}

Result<void, MediaError> MediaReader::setAudioOutput(const AudioOutput& output)
{
    if (!audioTrack())
        return fail(impl_->error("No audio track"));
    if (output.sampleRate < 1 || output.channels < 1)
        return fail(impl_->error("Invalid audio output format"));
    // The resampler is built for one output format, and audioPosition counts in frames of its
    // rate, so both start again from the next decoded frame. Setting the same format again leaves
    // running sound undisturbed.
    if (output.sampleRate != impl_->audioOutput.sampleRate || output.channels != impl_->audioOutput.channels) {
        impl_->resampler.reset();
        impl_->audioPosition.reset();
    }
    impl_->audioOutput = output;
    return {};
}

Result<std::optional<VideoFrame>, MediaError> MediaReader::readVideoFrame()
{
    return impl_->converted(decodeVideoFrame());
}

// Reads on from wherever the last call left off, including after a seek by time: a frame held back
// by decodedVideoFrameAt() comes first, so none is skipped. An empty optional is the end of the
// track.
Result<std::optional<DecodedVideoFrame>, MediaError> MediaReader::decodeVideoFrame()
{
    Impl& d = *impl_;
    if (auto opened = d.openDecoder(d.video, MediaTrackKind::video); !opened)
        return fail(opened.error());
    auto next = d.nextVideoFrame();
    if (!next)
        return fail(next.error());
    if (!*next)
        return std::optional<DecodedVideoFrame>{};
    return std::optional<DecodedVideoFrame>{d.deliver(shared(std::move(*next)))};
}

Result<std::optional<VideoFrame>, MediaError> MediaReader::videoFrameAt(MediaTimestamp time)
{
    return impl_->converted(decodedVideoFrameAt(time));
}

// Finds the frame on screen at `time`, the last one that starts at or before it. With ticks of
// 1/90000, a target of 94500 and frames at 90000, 93000 and 96000, it returns 93000 and holds back
// 96000 for the next read. Past the end the last frame is returned, and before the start the
// first.
Result<std::optional<DecodedVideoFrame>, MediaError> MediaReader::decodedVideoFrameAt(MediaTimestamp time)
{
    Impl& d = *impl_;
    if (auto opened = d.openDecoder(d.video, MediaTrackKind::video); !opened)
        return fail(opened.error());
    const AVRational base = d.format->streams[d.video.stream]->time_base;
    const std::int64_t target = ticksIn(time, base);

    SharedFrame shown;   // the latest frame at or before the target so far
    // A short way forward is cheaper to decode than a seek, which restarts at the key frame
    // before the target: sampling a movie every half second stays one pass over it.
    const std::int64_t lastPts = d.lastShown ? d.framePts(d.lastShown.get()) : AV_NOPTS_VALUE;
    if (lastPts != AV_NOPTS_VALUE && lastPts <= target
        && target - lastPts <= av_rescale_q(kForwardDecodeSeconds, AVRational{1, 1}, base)) {
        // The last frame may still be the right one, if the next starts after the target, so the
        // search begins with it. pendingVideo is kept on this path, since it directly follows that
        // frame; dropping it would leave a hole.
        shown = std::move(d.lastShown);
    } else {
        // Both belong to the old position: a stale pending frame would be read as the first one
        // after the seek.
        d.pendingVideo.reset();
        d.lastShown.reset();
        if (auto sought = d.seek(d.video, time); !sought)
            return fail(sought.error());
    }
    for (;;) {
        auto next = d.nextVideoFrame();
        if (!next)
            return fail(next.error());
        if (!*next)
            break;
        const std::int64_t pts = d.framePts(next->get());
        // A frame without a timestamp cannot be placed and is taken as still before the target.
        // The last condition accepts a first frame even when it is late, so that something is
        // shown.
        if (pts == AV_NOPTS_VALUE || pts <= target || !shown) {
            const bool past = pts != AV_NOPTS_VALUE && pts > target;
            shown = shared(std::move(*next));
            if (past)
                break;     // the stream starts after the target: its first frame is the one shown
            continue;
        }
        d.pendingVideo = std::move(*next);
        break;
    }
    if (!shown)
        return std::optional<DecodedVideoFrame>{};
    return std::optional<DecodedVideoFrame>{d.deliver(std::move(shown))};
}

// Trades exactness for speed: it seeks to the last key frame before the end of the tolerance and
// stops at the first frame not earlier than its start. For 10 s with a tolerance of 2 s, a key
// frame at 11 s is returned after a single decode; with one at 6 s it decodes up to the first
// frame from 8 s on. The result may therefore be later than `time`.
Result<std::optional<VideoFrame>, MediaError> MediaReader::videoFrameNear(MediaTimestamp time, MediaTimestamp tolerance)
{
    Impl& d = *impl_;
    if (auto opened = d.openDecoder(d.video, MediaTrackKind::video); !opened)
        return fail(opened.error());
    const AVRational base = d.format->streams[d.video.stream]->time_base;
    const std::int64_t earliest = ticksIn(time, base) - ticksIn(tolerance, base);
    d.pendingVideo.reset();
    d.lastShown.reset();
    if (auto sought = d.seek(d.video, MediaTimestamp::fromSeconds(time.seconds() + tolerance.seconds())); !sought)
        return fail(sought.error());
    SharedFrame shown;
    // A frame without a timestamp ends the search, as nothing tells how far it is from the range.
    const auto reached = [&] {
        const std::int64_t pts = d.framePts(shown.get());
        return pts == AV_NOPTS_VALUE || pts >= earliest;
    };
    while (!shown || !reached()) {
        auto next = d.nextVideoFrame();
        if (!next)
            return fail(next.error());
        if (!*next)
            break;   // the track ended before: its last frame
        shown = shared(std::move(*next));
    }
    if (!shown)
        return std::optional<VideoFrame>{};
    return impl_->converted(std::optional<DecodedVideoFrame>{d.deliver(std::move(shown))});
}

// Returns the next chunk that has samples. Frames that give none, because the resampler held them
// back or they lie before a seek's target, are passed over, so an empty optional means the end.
Result<std::optional<AudioChunk>, MediaError> MediaReader::readAudio()
{
    Impl& d = *impl_;
    if (auto opened = d.openDecoder(d.audio, MediaTrackKind::audio); !opened)
        return fail(opened.error());
    for (;;) {
        if (d.audioFinished)
            return std::optional<AudioChunk>{};
        auto decoded = d.decodeNext(d.audio);
        if (!decoded)
            return fail(decoded.error());
        if (!*decoded) {
            // Set before draining, so the resampler is emptied only once and later calls report
            // the end until seekAudio() clears it. Without a resampler no frame was ever
            // converted, and nothing is held back.
            d.audioFinished = true;
            if (!d.resampler)
                return std::optional<AudioChunk>{};
            return d.resample(0, nullptr);
        }
        auto chunk = d.convertAudio(d.frame.get());
        av_frame_unref(d.frame.get());
        // An error or a filled chunk goes to the caller; a successful but empty one goes round
        // again.
        if (!chunk || *chunk)
            return chunk;
    }
}

Result<void, MediaError> MediaReader::seekAudio(MediaTimestamp time)
{
    Impl& d = *impl_;
    if (auto opened = d.openDecoder(d.audio, MediaTrackKind::audio); !opened)
        return fail(opened.error());
    // The first packets after a seek decode without what came before them (AAC's overlap,
    // Opus's pre-roll): they are decoded and dropped.
    constexpr double kAudioPreRollSeconds = 0.1;
    // Starts a tenth of a second early, but not before 0: a target of 5 s decodes from about 4.9
    // s, and one of 0.05 s from the start.
    const MediaTimestamp from = MediaTimestamp::fromSeconds(std::max(time.seconds() - kAudioPreRollSeconds, 0.0));
    if (auto sought = d.seek(d.audio, from); !sought)
        return fail(sought.error());
    // The old resampler still holds samples from before the seek, and the old count no longer
    // fits; both are set up again by the first frame decoded at the new place.
    d.resampler.reset();
    d.audioPosition.reset();
    d.audioFinished = false;
    // The target itself in frames of the current output rate, not the earlier point sought:
    // resample() discards up to here, so the first chunk starts at `time` to the frame when the
    // sound reaches back that far.
    d.audioDropUntil = av_rescale(time.ticks, d.audioOutput.sampleRate, time.ticksPerSecond);
    return {};
}
