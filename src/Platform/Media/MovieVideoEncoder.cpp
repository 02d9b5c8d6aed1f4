#include "Platform/Media/MovieVideoEncoder.h"

#include "Platform/Media/MediaThreads.h"
#include "Platform/Media/MovieMuxer.h"
#include "Platform/Media/PixelConversion.h"

#include "Support/UsableProcessors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr AVRational kVideoEncoderTimeBase{1, MovieVideoEncoder::kTicksPerSecond};
// Frames a warm-up encodes: enough for the encoder to have made every buffer it keeps.
constexpr int kVideoEncoderWarmUpFrames = 30;

// The encoder and pixel format of each video codec.
struct VideoCodecChoice {
    const char* encoder;
    AVPixelFormat pixelFormat;
};

VideoCodecChoice videoCodecChoice(MovieVideoCodec codec)
{
    switch (codec) {
    case MovieVideoCodec::hevc:
        return {"libx265", AV_PIX_FMT_YUV420P};
    case MovieVideoCodec::proRes422:
        return {"prores_ks", AV_PIX_FMT_YUV422P10LE};
    case MovieVideoCodec::h264:
        break;
    }
    return {"libx264", AV_PIX_FMT_YUV420P};
}

// A frame of the writer's own over a decoded frame's planes, which it shares: nothing else
// of the decoded frame (its type, times, side data) reaches the encoder.
std::unique_ptr<AVFrame, FrameFree> borrowedPicture(const AVFrame& decoded)
{
    std::unique_ptr<AVFrame, FrameFree> picture(av_frame_alloc());
    if (!picture || decoded.nb_extended_buf > 0)
        return nullptr;
    picture->format = decoded.format;
    picture->width = decoded.width;
    picture->height = decoded.height;
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        if (decoded.buf[i] && !(picture->buf[i] = av_buffer_ref(decoded.buf[i])))
            return nullptr;
        picture->data[i] = decoded.data[i];
        picture->linesize[i] = decoded.linesize[i];
    }
    return picture;
}

}   // namespace

Result<const AVCodec*, WriterError> MovieVideoEncoder::findEncoder(MovieVideoCodec codec, const MovieMuxer& mux)
{
    const VideoCodecChoice choice = videoCodecChoice(codec);
    const AVCodec* found = avcodec_find_encoder_by_name(choice.encoder);
    if (!found)
        return fail(WriterError{std::string("the encoder ") + choice.encoder + " is missing"});
    if (Result<void, WriterError> carried = mux.check(found->id, "video"); !carried)
        return fail(carried.error());
    return found;
}

Result<std::unique_ptr<MovieVideoEncoder>, WriterError>
MovieVideoEncoder::create(MovieMuxer& mux, const AVCodec* codec, const MovieWriterSettings& settings, Failure fail)
{
    std::unique_ptr<MovieVideoEncoder> video(new MovieVideoEncoder());
    video->mux_ = &mux;
    video->settings_ = settings;
    video->fail_ = std::move(fail);
    video->stream_ = mux.addStream();
    video->encoder_ = avcodec_alloc_context3(codec);
    if (!video->stream_ || !video->encoder_)
        return ::fail(WriterError{"Cannot add video input"});
    AVCodecContext* enc = video->encoder_;
    enc->width = settings.width;
    enc->height = settings.height;
    enc->pix_fmt = videoCodecChoice(settings.videoCodec).pixelFormat;
    enc->time_base = kVideoEncoderTimeBase;
    enc->framerate = AVRational{settings.framesPerSecond, 1};
    // A recording keeps a keyframe at least every second, each the start of a fragment (the
    // muxer cuts more often besides).
    enc->gop_size = settings.keyFrameInterval > 0 ? settings.keyFrameInterval : settings.framesPerSecond;
    if (settings.videoBitRate > 0 && settings.videoCodec != MovieVideoCodec::proRes422)
        enc->bit_rate = settings.videoBitRate;
    if (mux.wantsGlobalHeader())
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    switch (settings.videoCodec) {
    case MovieVideoCodec::proRes422:
        av_opt_set_int(enc->priv_data, "profile", 2, 0);   // 422 standard, tag "apcn"
        break;
    case MovieVideoCodec::hevc: {
        // x265 takes no thread count from libavcodec: its pool is sized here.
        const std::string params = "log-level=error:pools=" + std::to_string(MediaThreads::x265());
        av_opt_set(enc->priv_data, "x265-params", params.c_str(), 0);
    }
        [[fallthrough]];
    case MovieVideoCodec::h264:
        if (settings.realTime) {
            // Real-time 1080p60 on two cores needs the fastest presets.
            enc->max_b_frames = 0;
            av_opt_set(enc->priv_data, "preset", "ultrafast", 0);
            av_opt_set(enc->priv_data, "tune", "zerolatency", 0);
            av_opt_set(enc->priv_data, "forced-idr", "1", 0);   // a forced keyframe starts a fragment
            // Slices (so a frame is not held back) on the cores the process may use, at most
            // four: each further slice costs CPU of its own (its start, the threads meeting
            // once per frame) while four already finish a 1080p frame well within its time.
            // The grab and the conversion mostly wait for their next tick.
            enc->thread_count = std::min(usableProcessors(), 4);
            // Without a bit rate to keep, a constant quantiser rather than a quality target: the
            // rate control's look at a reduced copy of every frame took a fifth of the encoder's
            // time. At 22 text and still screens come out as sharp as at the default quality
            // target (which chose 19-22 for them) and busy ones sharper, at the cost of larger
            // files for those.
            if (settings.videoCodec == MovieVideoCodec::h264 && settings.videoBitRate <= 0)
                av_opt_set_int(enc->priv_data, "qp", 22, 0);
        } else {
            av_opt_set(enc->priv_data, "preset", "veryfast", 0);
            // x264's own count, for the processors the program may use.
            enc->thread_count = MediaThreads::x264(settings.height);
        }
        break;
    }
    if (const int opened = avcodec_open2(enc, codec, nullptr); opened < 0)
        return ::fail(WriterError{"Cannot add video input: " + ffmpegErrorText(opened)});
    avcodec_parameters_from_context(video->stream_->codecpar, enc);
    if (settings.videoCodec == MovieVideoCodec::hevc)
        video->stream_->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');   // the tag players expect
    video->stream_->time_base = kVideoEncoderTimeBase;
    video->stream_->avg_frame_rate = AVRational{settings.framesPerSecond, 1};

    video->yuv_ = av_frame_alloc();
    video->packet_ = av_packet_alloc();
    if (!video->yuv_ || !video->packet_)
        return ::fail(WriterError{"out of memory"});
    video->yuv_->format = enc->pix_fmt;
    video->yuv_->width = enc->width;
    video->yuv_->height = enc->height;
    if (av_frame_get_buffer(video->yuv_, 0) < 0)
        return ::fail(WriterError{"out of memory"});
    return video;
}

MovieVideoEncoder::~MovieVideoEncoder()
{
    if (encoder_)
        avcodec_free_context(&encoder_);
    sws_freeContext(scaler_);
    sws_freeContext(appendScaler_);
    av_frame_free(&yuv_);
    av_packet_free(&packet_);
}

bool MovieVideoEncoder::takesPlanes(QSize size) const
{
    return encoder_->pix_fmt == AV_PIX_FMT_YUV420P && MovieWriter::takesI420(settings_, size);
}

std::unique_ptr<AVFrame, FrameFree> MovieVideoEncoder::takePicture()
{
    std::unique_ptr<AVFrame, FrameFree> picture;
    {
        std::lock_guard lock(pictureMutex_);
        if (!sparePictures_.empty()) {
            picture = std::move(sparePictures_.back());
            sparePictures_.pop_back();
        }
    }
    if (picture)
        return av_frame_make_writable(picture.get()) < 0 ? nullptr : std::move(picture);
    picture.reset(av_frame_alloc());
    if (!picture)
        return nullptr;
    picture->format = encoder_->pix_fmt;
    picture->width = encoder_->width;
    picture->height = encoder_->height;
    if (av_frame_get_buffer(picture.get(), 0) < 0)
        return nullptr;
    return picture;
}

void MovieVideoEncoder::recycle(std::unique_ptr<AVFrame, FrameFree> picture)
{
    // A decoded frame's planes that the decoder still holds are not ours to write.
    if (!picture || !av_frame_is_writable(picture.get()))
        return;
    std::lock_guard lock(pictureMutex_);
    if (sparePictures_.size() < pictureCount())
        sparePictures_.push_back(std::move(picture));
}

void MovieVideoEncoder::preparePictures()
{
    // Each fresh picture faults in its 3 MB on first use, which on a busy machine made the
    // first frames late. Only 4:2:0 pictures are cleared this way.
    if (encoder_->pix_fmt != AV_PIX_FMT_YUV420P)
        return;
    std::vector<std::unique_ptr<AVFrame, FrameFree>> made;
    for (std::size_t n = 0; n < pictureCount(); ++n) {
        auto picture = takePicture();
        if (!picture)
            break;
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? picture->height : (picture->height + 1) / 2;
            std::memset(picture->data[plane], 0, static_cast<std::size_t>(picture->linesize[plane]) * rows);
        }
        made.push_back(std::move(picture));
    }
    for (auto& picture : made)
        recycle(std::move(picture));
}

// `frame` in the encoder's pixel format and the movie's size, written into `target`. A
// frame of another size (a window that was resized) is scaled into the movie's size.
// Alpha is dropped, so a premultiplied frame comes out flattened over black.
bool MovieVideoEncoder::convertFrame(const QImage& frame, AVFrame* target, SwsContext*& frameScaler) const
{
    const QImage::Format format = frame.format();
    const QImage image = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
                                 || format == QImage::Format_ARGB32_Premultiplied
                             ? frame
                             : frame.convertToFormat(QImage::Format_RGB32);
    if (encoder_->pix_fmt == AV_PIX_FMT_YUV420P && image.width() == settings_.width
        && image.height() == settings_.height) {
        convertBgraToI420(image.constBits(), static_cast<int>(image.bytesPerLine()), image.width(), image.height(),
                          target->data, target->linesize);
        return true;
    }
    frameScaler = sws_getCachedContext(frameScaler, image.width(), image.height(), AV_PIX_FMT_BGRA, settings_.width,
                                       settings_.height, encoder_->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!frameScaler)
        return false;
    const uint8_t* source[1] = {image.constBits()};
    const int sourceStride[1] = {static_cast<int>(image.bytesPerLine())};
    sws_scale(frameScaler, source, sourceStride, 0, image.height(), target->data, target->linesize);
    return true;
}

// Every frame is converted on the thread that appends it, into a recycled picture: a
// recording's grab mostly waits for its next tick, and an export's composer works while
// the muxing thread encodes the frames before. The muxing thread then only encodes, the
// caller's image is let go at once and the queue holds encoder-sized pictures.
void MovieVideoEncoder::convertOnAppend(Frame& frame)
{
    auto picture = takePicture();
    if (!picture)
        return;
    {
        std::lock_guard lock(appendScalerMutex_);
        if (!convertFrame(frame.image, picture.get(), appendScaler_)) {
            recycle(std::move(picture));
            return;
        }
    }
    frame.picture = std::move(picture);
    frame.image = QImage();
}

std::unique_ptr<AVFrame, FrameFree> MovieVideoEncoder::picturePassedThrough(const I420Picture& picture)
{
    // A decoded frame with nothing over it is encoded from the decoder's own planes.
    const bool borrowed = picture.patches.empty() && picture.planes.frame;
    std::unique_ptr<AVFrame, FrameFree> passed = borrowed ? borrowedPicture(*picture.planes.frame) : takePicture();
    if (!passed) {
        fail_("no memory for a video frame");
        return nullptr;
    }
    if (!borrowed)
        picture.writeInto(passed->data, passed->linesize);
    return passed;
}

// `frame` converted into `yuv_` by the muxing thread; null when it failed.
AVFrame* MovieVideoEncoder::convertedFrame(const QImage& frame)
{
    if (av_frame_make_writable(yuv_) < 0) {
        fail_("no memory for a video frame");
        return nullptr;
    }
    if (!convertFrame(frame, yuv_, scaler_)) {
        fail_("cannot convert the frame");
        return nullptr;
    }
    return yuv_;
}

bool MovieVideoEncoder::writePackets()
{
    for (;;) {
        const int received = avcodec_receive_packet(encoder_, packet_);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0) {
            fail_("video encoding failed: " + ffmpegErrorText(received));
            return false;
        }
        av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        if (!mux_->write(packet_, "writing video failed: "))
            return false;
    }
}

MovieVideoEncoder::Outcome MovieVideoEncoder::encode(Frame& frame, std::chrono::nanoseconds origin)
{
    std::int64_t pts =
        av_rescale_q((frame.timestamp - origin).count(), AVRational{1, 1000000000}, kVideoEncoderTimeBase);
    if (pts < 0 || pts <= lastPts_)
        return Outcome::late;
    // The first picture written starts the movie at the origin, whenever it came (its
    // frames before it dropped, or a source that began late): the container moves every
    // track back by the time of the first packet, which would put every later frame that
    // much early and the picture out of step with the sound.
    if (lastPts_ < 0)
        pts = 0;
    AVFrame* picture = frame.picture ? frame.picture.get() : convertedFrame(frame.image);
    if (!picture)
        return Outcome::failed;
    picture->pts = pts;
    // A recording forces a keyframe every second of movie time, whatever the frame rate
    // turned out to be: with frames dropped under load a count of frames could stretch
    // a fragment, and so what a crash loses, over many seconds.
    picture->pict_type = AV_PICTURE_TYPE_NONE;
    const bool fragmentDue = lastKeyframePts_ < 0 || pts - lastKeyframePts_ >= kVideoEncoderTimeBase.den;
    if (settings_.realTime && fragmentDue && lastKeyframePts_ >= 0 && !mux_->roomForAnotherFragment())
        return Outcome::diskNearlyFull;
    if (settings_.realTime && fragmentDue) {
        picture->pict_type = AV_PICTURE_TYPE_I;
        lastKeyframePts_ = pts;
    }
    lastPts_ = pts;
    if (const int sent = avcodec_send_frame(encoder_, picture); sent < 0) {
        fail_("video encoding failed: " + ffmpegErrorText(sent));
        return Outcome::failed;
    }
    if (!writePackets())
        return Outcome::failed;
    if (frame.picture)
        std::swap(lastPicture_, frame.picture);
    return Outcome::written;
}

std::optional<std::int64_t> MovieVideoEncoder::endOfLastFrame(int rate) const
{
    if (lastPts_ < 0)
        return std::nullopt;
    return av_rescale_q(lastPts_ + kVideoEncoderTimeBase.den / settings_.framesPerSecond, kVideoEncoderTimeBase,
                        AVRational{1, rate});
}

std::optional<MovieVideoEncoder::Outcome> MovieVideoEncoder::holdLastPicture(std::chrono::nanoseconds until,
                                                                             std::chrono::nanoseconds origin)
{
    if (!lastPicture_)
        return std::nullopt;
    const std::int64_t pts =
        av_rescale_q((until - origin).count(), AVRational{1, 1000000000}, kVideoEncoderTimeBase);
    if (pts <= lastPts_)
        return std::nullopt;
    Frame again{QImage(), until, std::move(lastPicture_)};
    return encode(again, origin);
}

bool MovieVideoEncoder::flush()
{
    if (const int sent = avcodec_send_frame(encoder_, nullptr); sent < 0) {
        fail_("flushing the encoder failed: " + ffmpegErrorText(sent));
        return false;
    }
    return writePackets();
}

void MovieVideoEncoder::warmUp(const std::atomic<bool>& cancelled)
{
    preparePictures();
    // A picture that changes every frame, so the encoder searches and codes as it will.
    QImage frame(settings_.width, settings_.height, QImage::Format_RGB32);
    const std::int64_t step = kVideoEncoderTimeBase.den / settings_.framesPerSecond;
    for (int n = 0; n < kVideoEncoderWarmUpFrames && !cancelled; ++n) {
        for (int row = 0; row < frame.height(); ++row) {
            auto* pixel = reinterpret_cast<std::uint32_t*>(frame.scanLine(row));
            for (int x = 0; x < frame.width(); ++x)
                pixel[x] = 0x010203u * static_cast<std::uint32_t>((x * 3 + row * 7 + n * 13) & 0xff);
        }
        auto picture = takePicture();
        if (!picture || !convertFrame(frame, picture.get(), appendScaler_))
            return;
        picture->pts = n * step;
        picture->pict_type = n == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (avcodec_send_frame(encoder_, picture.get()) < 0)
            return;
        recycle(std::move(picture));
        while (avcodec_receive_packet(encoder_, packet_) >= 0)
            av_packet_unref(packet_);
    }
    if (avcodec_send_frame(encoder_, nullptr) >= 0) {
        while (avcodec_receive_packet(encoder_, packet_) >= 0)
            av_packet_unref(packet_);
    }
}
