#include "Platform/Media/MovieWriter.h"

#include "Platform/Media/FfmpegHandles.h"
#include "Platform/Media/PixelConversion.h"

#include "Support/Log.h"
#include "Support/UsableProcessors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

#include <sys/statvfs.h>

namespace {

const Log movieWriterLog{"MovieWriter"};

// Enough to ride out a slow encoder call without holding more than ~130 ms of 60 fps frames.
constexpr std::size_t kVideoQueueCapacity = 8;
// Audio waiting for the muxing thread, in seconds per track: enough to ride out a long
// stall of the encoder, measured in time since sources hand over chunks of any size.
constexpr std::int64_t kAudioQueueSeconds = 10;
// A jump in audio times larger than this is a real gap (the source stalled, or the sound
// server skipped sound to catch up) and is filled with silence, so the sound after it keeps
// its place; smaller ones are jitter in the chunks' capture stamps (up to about 30 ms on a
// busy machine), and the track stays continuous.
constexpr std::int64_t kAudioGapToleranceMs = 40;
// How far a recording's audio track that has had no chunk yet may lag behind the video
// before it is written as silence: a sound server may hold a new stream back for up to its
// idle latency (2 s), and a track with nothing in the fragments a kill leaves is lost whole.
constexpr std::int64_t kSilentTrackLagMs = 500;
constexpr AVRational kVideoTimeBase{1, 90000};
// Frames a warm-up encodes: enough for the encoder to have made every buffer it keeps.
constexpr int kWarmUpFrames = 30;
// Room a recording leaves on its disk besides twice its largest fragment: for the movie's
// end, the cursor and event tracks and the project file.
constexpr std::int64_t kDiskReserveBytes = 1 << 20;

struct VideoItem {
    QImage image;
    std::chrono::nanoseconds timestamp;
    // The frame already converted by the thread that appended it; `image` is then null.
    std::unique_ptr<AVFrame, FrameFree> picture;
};
struct AudioItem {
    int track;
    std::vector<float> samples;
    std::chrono::nanoseconds timestamp;
};

// The encoder, its options and pixel format for each video codec.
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

std::string containerName(MovieContainer container)
{
    return container == MovieContainer::mpeg4 ? "MPEG-4" : "QuickTime";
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

struct MovieWriter::Impl {
    std::filesystem::path path;
    MovieWriterSettings settings;

    // Set up by create(); after startWriting() touched by the muxing thread only.
    AVFormatContext* format = nullptr;
    AVCodecContext* videoEncoder = nullptr;
    AVStream* videoStream = nullptr;
    std::vector<AVStream*> audioStreams;
    std::vector<AVCodecContext*> audioEncoders;   // AAC only, one per track
    AVFrame* audioFrame = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* yuv = nullptr;
    AVPacket* packet = nullptr;
    // Pictures of the movie's size for frames converted by the appending thread, used again
    // once encoded or dropped: a fresh 3 MB picture per frame costs page faults.
    std::mutex pictureMutex;
    std::vector<std::unique_ptr<AVFrame, FrameFree>> sparePictures;
    // The appending threads' scaler (for frames of another size), apart from the muxing thread's.
    std::mutex appendScalerMutex;
    SwsContext* appendScaler = nullptr;
    bool fileOpen = false;
    bool createdFile = false;   // only a file this writer opened is ever removed
    bool headerWritten = false;
    // A recording's file size after its last complete write: the end of its last whole
    // fragment. Touched by the muxing thread, and by the owner once that has stopped.
    std::int64_t keptBytes = 0;
    std::int64_t largestFragment = 0;
    std::atomic<bool> diskFull{false};
    // A recording ended ahead of a full disk: it takes nothing more and is finished whole.
    std::atomic<bool> endedBeforeFull{false};
    std::int64_t lastVideoPts = -1;
    // The picture last encoded, kept for holdLastPictureUntil(); muxing thread, then finish.
    std::unique_ptr<AVFrame, FrameFree> lastPicture;
    std::atomic<std::int64_t> holdPictureUntil{-1};   // nanoseconds; -1: not asked
    std::int64_t lastKeyframePts = -1;
    // Every audio track runs from the session origin (sample 0) without a hole: what no
    // chunk covers is silence, so each track spans the movie from its first frame to its last.
    struct AudioTrack {
        std::int64_t placedEnd = 0;   // the sample index after the last one placed
        std::int64_t written = 0;     // the index of the next one to write
        bool hasChunk = false;        // a chunk has been placed since the origin
        std::vector<float> pending;   // placed, not yet written: samples written..placedEnd
    };
    std::vector<AudioTrack> audioTracks;

    // Guards the queues, the session origin and the end flag.
    std::mutex queueMutex;
    std::condition_variable queueChanged;
    std::condition_variable queueTaken;   // an item left a queue: a waiting append may go on
    std::deque<VideoItem> videoQueue;
    std::deque<AudioItem> audioQueue;
    std::int64_t audioQueueFrames = 0;
    std::optional<std::chrono::nanoseconds> origin;
    bool endOfInput = false;

    std::thread muxThread;
    // How long the muxing thread waited for something to encode once the first frame had
    // come, and how many frames came: whether the frames' making ever kept the encoder waiting.
    std::chrono::steady_clock::duration waitedForInput{};
    std::uint64_t framesTaken = 0;
    std::atomic<MovieWriterStatus> status{MovieWriterStatus::unknown};
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> dropped{0};
    std::atomic<std::uint64_t> droppedAudio{0};   // sample frames

    // Guards the error text and the failure handler.
    mutable std::mutex errorMutex;
    std::string error;
    std::function<void(const std::string&)> failureHandler;

    ~Impl()
    {
        if (videoEncoder)
            avcodec_free_context(&videoEncoder);
        for (AVCodecContext*& encoder : audioEncoders)
            avcodec_free_context(&encoder);
        av_frame_free(&audioFrame);
        if (format) {
            if (fileOpen)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
        sws_freeContext(scaler);
        sws_freeContext(appendScaler);
        av_frame_free(&yuv);
        av_packet_free(&packet);
    }

    void removeOwnFile()
    {
        if (!createdFile)
            return;
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        createdFile = false;
    }

    // Keeps the first error only; false for any later one. `handler` is then the owner's.
    bool keepError(const std::string& message, std::function<void(const std::string&)>& handler)
    {
        std::lock_guard lock(errorMutex);
        if (!error.empty())
            return false;
        error = message;
        handler = failureHandler;
        return true;
    }

    void fail(const std::string& message)
    {
        std::function<void(const std::string&)> handler;
        if (!keepError(message, handler))
            return;
        status = MovieWriterStatus::failed;
        movieWriterLog.error("writing '{}' failed: {}", path.string(), message);
        if (handler)
            handler(message);
    }

    // Whether a write into the file went through. A recording's file is flushed after each
    // packet, so while writes succeed it ends with whole fragments.
    bool wroteToFile(int result, const char* what)
    {
        if (result >= 0 && settings.realTime) {
            avio_flush(format->pb);
            result = format->pb->error;
        }
        if (result >= 0) {
            if (settings.realTime) {
                const std::int64_t end = avio_tell(format->pb);
                largestFragment = std::max(largestFragment, end - keptBytes);
                keptBytes = end;
            }
            return true;
        }
        if (result == AVERROR(ENOSPC) || result == AVERROR(EFBIG) || result == AVERROR(EDQUOT))
            diskFull = true;
        fail(what + ffmpegErrorText(result));
        return false;
    }

    // Whether the recording's disk has room for the fragment being gathered, the next one,
    // and the reserve.
    bool roomForAnotherFragment() const
    {
        struct statvfs disk {};
        if (::statvfs(path.parent_path().c_str(), &disk) != 0)
            return true;
        const auto room = static_cast<std::int64_t>(disk.f_bavail) * static_cast<std::int64_t>(disk.f_frsize);
        return room >= 2 * largestFragment + kDiskReserveBytes;
    }

    // Ends a recording while its disk still has room to finish it: nothing more is taken,
    // and the owner hears of it as of a failure, but the movie is finished whole.
    void endBeforeTheDiskIsFull()
    {
        diskFull = true;
        endedBeforeFull = true;
        {
            std::lock_guard lock(queueMutex);
            endOfInput = true;
        }
        queueTaken.notify_all();
        const std::string message = "No space left on device";
        std::function<void(const std::string&)> handler;
        if (!keepError(message, handler))
            return;
        movieWriterLog.error("the disk of '{}' is nearly full: the recording ends here", path.string());
        if (handler)
            handler(message);
    }

    bool writePackets()
    {
        for (;;) {
            const int received = avcodec_receive_packet(videoEncoder, packet);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return true;
            if (received < 0) {
                fail("video encoding failed: " + ffmpegErrorText(received));
                return false;
            }
            av_packet_rescale_ts(packet, videoEncoder->time_base, videoStream->time_base);
            packet->stream_index = videoStream->index;
            if (!wroteToFile(av_interleaved_write_frame(format, packet), "writing video failed: "))
                return false;
        }
    }

    std::unique_ptr<AVFrame, FrameFree> takePicture()
    {
        std::unique_ptr<AVFrame, FrameFree> picture;
        {
            std::lock_guard lock(pictureMutex);
            if (!sparePictures.empty()) {
                picture = std::move(sparePictures.back());
                sparePictures.pop_back();
            }
        }
        if (picture)
            return av_frame_make_writable(picture.get()) < 0 ? nullptr : std::move(picture);
        picture.reset(av_frame_alloc());
        if (!picture)
            return nullptr;
        picture->format = videoEncoder->pix_fmt;
        picture->width = videoEncoder->width;
        picture->height = videoEncoder->height;
        if (av_frame_get_buffer(picture.get(), 0) < 0)
            return nullptr;
        return picture;
    }

    void recyclePicture(std::unique_ptr<AVFrame, FrameFree> picture)
    {
        // A decoded frame's planes that the decoder still holds are not ours to write.
        if (!picture || !av_frame_is_writable(picture.get()))
            return;
        std::lock_guard lock(pictureMutex);
        if (sparePictures.size() < kVideoQueueCapacity + 2)
            sparePictures.push_back(std::move(picture));
    }

    // A recording's pictures made and written once before its first frame: each fresh picture
    // faults in its 3 MB on first use, which on a busy machine made the first frames late.
    // As many as can be in use at once: a full queue, the one encoding and the one converting.
    void preparePictures()
    {
        std::vector<std::unique_ptr<AVFrame, FrameFree>> made;
        for (std::size_t n = 0; n < kVideoQueueCapacity + 2; ++n) {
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
            recyclePicture(std::move(picture));
    }

    // `frame` in the encoder's pixel format and the movie's size, written into `target`. A
    // frame of another size (a window that was resized) is scaled into the movie's size.
    // Alpha is dropped, so a premultiplied frame comes out flattened over black.
    bool convertFrame(const QImage& frame, AVFrame* target, SwsContext*& frameScaler) const
    {
        const QImage::Format format = frame.format();
        const QImage image = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
                                     || format == QImage::Format_ARGB32_Premultiplied
                                 ? frame
                                 : frame.convertToFormat(QImage::Format_RGB32);
        if (videoEncoder->pix_fmt == AV_PIX_FMT_YUV420P && image.width() == settings.width
            && image.height() == settings.height) {
            convertBgraToI420(image.constBits(), static_cast<int>(image.bytesPerLine()), image.width(), image.height(),
                              target->data, target->linesize);
            return true;
        }
        frameScaler = sws_getCachedContext(frameScaler, image.width(), image.height(), AV_PIX_FMT_BGRA, settings.width,
                                           settings.height, videoEncoder->pix_fmt, SWS_BILINEAR, nullptr, nullptr,
                                           nullptr);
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
    // caller's image is let go at once and the queue holds encoder-sized pictures. A frame
    // that cannot be converted here keeps its image; the muxing thread converts it then and
    // reports what went wrong.
    // Queues a frame the caller made; false when the writer stopped taking frames. A full queue
    // makes an export wait and drops a recording's oldest frame.
    bool enqueue(VideoItem item);

    void convertOnAppend(VideoItem& item)
    {
        auto picture = takePicture();
        if (!picture)
            return;
        {
            std::lock_guard lock(appendScalerMutex);
            if (!convertFrame(item.image, picture.get(), appendScaler)) {
                recyclePicture(std::move(picture));
                return;
            }
        }
        item.picture = std::move(picture);
        item.image = QImage();
    }

    // `frame` converted into `yuv` by the muxing thread; null when it failed.
    AVFrame* convertedFrame(const QImage& frame)
    {
        if (av_frame_make_writable(yuv) < 0) {
            fail("no memory for a video frame");
            return nullptr;
        }
        if (!convertFrame(frame, yuv, scaler)) {
            fail("cannot convert the frame");
            return nullptr;
        }
        return yuv;
    }

    void encodeVideo(const VideoItem& item, std::chrono::nanoseconds sessionOrigin)
    {
        const std::int64_t pts = av_rescale_q((item.timestamp - sessionOrigin).count(), AVRational{1, 1000000000},
                                              kVideoTimeBase);
        if (pts < 0 || pts <= lastVideoPts) {
            ++dropped;
            return;
        }
        AVFrame* picture = item.picture ? item.picture.get() : convertedFrame(item.image);
        if (!picture)
            return;
        picture->pts = pts;
        // A recording forces a keyframe every second of movie time, whatever the frame rate
        // turned out to be: with frames dropped under load a count of frames could stretch
        // a fragment, and so what a crash loses, over many seconds.
        picture->pict_type = AV_PICTURE_TYPE_NONE;
        const bool fragmentDue = lastKeyframePts < 0 || pts - lastKeyframePts >= kVideoTimeBase.den;
        if (settings.realTime && fragmentDue && lastKeyframePts >= 0 && !roomForAnotherFragment()) {
            endBeforeTheDiskIsFull();
            return;
        }
        if (settings.realTime && fragmentDue) {
            picture->pict_type = AV_PICTURE_TYPE_I;
            lastKeyframePts = pts;
        }
        lastVideoPts = pts;
        if (const int sent = avcodec_send_frame(videoEncoder, picture); sent < 0) {
            fail("video encoding failed: " + ffmpegErrorText(sent));
            return;
        }
        if (writePackets())
            ++written;
    }

    void countDroppedAudio(int track, std::int64_t frames, const char* why)
    {
        const std::uint64_t before = droppedAudio.fetch_add(static_cast<std::uint64_t>(frames));
        movieWriterLog.error("audio track {}: {} samples dropped ({}); {} dropped in all", track, frames, why,
                     before + static_cast<std::uint64_t>(frames));
    }

    // Places a chunk on its track's timeline at its own time. Audio before the origin is
    // cut; a gap before the first chunk, or a real gap later, becomes silence. It is
    // written once video has reached it, so a track never runs past the movie's last frame
    // (generated and virtual sources deliver audio ahead of real time).
    void queueAudio(AudioItem& item, std::chrono::nanoseconds sessionOrigin)
    {
        const int channels = settings.audioChannelCount;
        const std::int64_t rate = settings.audioSampleRate;
        const std::int64_t tolerance = rate * kAudioGapToleranceMs / 1000;
        AudioTrack& track = audioTracks[item.track];
        const auto frames = static_cast<std::int64_t>(item.samples.size()) / channels;
        const std::int64_t start = av_rescale((item.timestamp - sessionOrigin).count(), rate, 1000000000);
        std::int64_t skip = 0;
        if (start < track.placedEnd) {
            const std::int64_t overlap = track.placedEnd - start;
            if (start < 0) {
                skip = std::min(overlap, frames);   // before the movie began: not part of it
            } else if (overlap > tolerance) {
                // A chunk for a moment that is already placed: its earlier part is lost.
                skip = std::min(overlap, frames);
                countDroppedAudio(item.track, skip, "a chunk for a moment already written");
            }
        } else if (const std::int64_t gap = start - track.placedEnd; gap > 0 && (!track.hasChunk || gap > tolerance)) {
            track.pending.insert(track.pending.end(), static_cast<std::size_t>(gap * channels), 0.0f);
            track.placedEnd += gap;
        }
        if (skip >= frames)
            return;
        track.pending.insert(track.pending.end(), item.samples.begin() + static_cast<std::ptrdiff_t>(skip * channels),
                             item.samples.begin() + static_cast<std::ptrdiff_t>(frames * channels));
        track.placedEnd += frames - skip;
        track.hasChunk = true;
    }

    // Writes placed audio up to the end of the last video frame. An encoder takes whole
    // frames of its own size; the last, shorter one only when `final`. When `final`, a
    // track whose audio stops short of the last frame (a source that went quiet and
    // delivered nothing) is made up with silence to it. While recording, a track that has
    // had no chunk yet follows the video as silence, a short lag behind.
    void writeAudioUpToVideo(bool final = false)
    {
        if (lastVideoPts < 0)
            return;
        const std::int64_t videoEnd = av_rescale_q(lastVideoPts + kVideoTimeBase.den / settings.framesPerSecond,
                                                   kVideoTimeBase, AVRational{1, settings.audioSampleRate});
        const int channels = settings.audioChannelCount;
        const std::int64_t silentTrackEnd = videoEnd - settings.audioSampleRate * kSilentTrackLagMs / 1000;
        for (int index = 0; index < settings.audioTrackCount; ++index) {
            AudioTrack& track = audioTracks[index];
            if (settings.realTime && !track.hasChunk && track.placedEnd < silentTrackEnd) {
                track.pending.insert(track.pending.end(),
                                     static_cast<std::size_t>((silentTrackEnd - track.placedEnd) * channels), 0.0f);
                track.placedEnd = silentTrackEnd;
            }
            if (final && track.placedEnd < videoEnd) {
                track.pending.insert(track.pending.end(), static_cast<std::size_t>((videoEnd - track.placedEnd) * channels),
                                     0.0f);
                track.placedEnd = videoEnd;
            }
            const std::int64_t available = static_cast<std::int64_t>(track.pending.size()) / channels;
            std::int64_t frames = std::min(available, videoEnd - track.written);
            const std::int64_t frameSize = audioEncoders.empty() ? 0 : audioEncoders[index]->frame_size;
            if (frameSize > 0 && !(final && frames < frameSize))
                frames -= frames % frameSize;
            if (frames <= 0)
                continue;
            const bool wrote = audioEncoders.empty() ? writeAudioPacket(index, track.pending.data(), frames)
                                                     : encodeAudio(index, track.pending.data(), frames);
            if (!wrote)
                return;
            track.pending.erase(track.pending.begin(), track.pending.begin() + frames * channels);
        }
    }

    // Interleaved samples into the track's encoder, one encoder frame at a time.
    bool encodeAudio(int track, const float* samples, std::int64_t frames)
    {
        AVCodecContext* encoder = audioEncoders[track];
        const int channels = settings.audioChannelCount;
        const std::int64_t step = encoder->frame_size > 0 ? encoder->frame_size : frames;
        for (std::int64_t done = 0; done < frames; done += step) {
            const int count = static_cast<int>(std::min(step, frames - done));
            av_frame_unref(audioFrame);
            audioFrame->format = encoder->sample_fmt;
            audioFrame->nb_samples = count;
            audioFrame->sample_rate = encoder->sample_rate;
            av_channel_layout_copy(&audioFrame->ch_layout, &encoder->ch_layout);
            if (av_frame_get_buffer(audioFrame, 0) < 0) {
                fail("no memory for audio");
                return false;
            }
            for (int c = 0; c < channels; ++c) {
                auto* plane = reinterpret_cast<float*>(audioFrame->data[c]);
                for (int i = 0; i < count; ++i)
                    plane[i] = samples[(done + i) * channels + c];
            }
            audioFrame->pts = audioTracks[track].written;
            audioTracks[track].written += count;
            if (const int sent = avcodec_send_frame(encoder, audioFrame); sent < 0) {
                fail("audio encoding failed: " + ffmpegErrorText(sent));
                return false;
            }
            if (!writeAudioPackets(track))
                return false;
        }
        return true;
    }

    bool writeAudioPackets(int track)
    {
        AVCodecContext* encoder = audioEncoders[track];
        for (;;) {
            const int received = avcodec_receive_packet(encoder, packet);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return true;
            if (received < 0) {
                fail("audio encoding failed: " + ffmpegErrorText(received));
                return false;
            }
            av_packet_rescale_ts(packet, encoder->time_base, audioStreams[track]->time_base);
            packet->stream_index = audioStreams[track]->index;
            if (!wroteToFile(av_interleaved_write_frame(format, packet), "writing audio failed: "))
                return false;
        }
    }

    void flushAudioEncoders()
    {
        for (int track = 0; track < static_cast<int>(audioEncoders.size()); ++track) {
            if (const int sent = avcodec_send_frame(audioEncoders[track], nullptr); sent < 0) {
                fail("flushing the audio encoder failed: " + ffmpegErrorText(sent));
                return;
            }
            if (!writeAudioPackets(track))
                return;
        }
    }

    bool writeAudioPacket(int track, const float* samples, std::int64_t frames)
    {
        const int bytes = static_cast<int>(frames * settings.audioChannelCount * sizeof(float));
        if (av_new_packet(packet, bytes) < 0) {
            fail("no memory for audio");
            return false;
        }
        std::memcpy(packet->data, samples, bytes);
        packet->pts = packet->dts = audioTracks[track].written;
        packet->duration = frames;
        packet->stream_index = audioStreams[track]->index;
        packet->flags |= AV_PKT_FLAG_KEY;
        av_packet_rescale_ts(packet, AVRational{1, settings.audioSampleRate}, audioStreams[track]->time_base);
        audioTracks[track].written += frames;
        return wroteToFile(av_interleaved_write_frame(format, packet), "writing audio failed: ");
    }

    void muxLoop()
    {
        for (;;) {
            std::variant<std::monostate, VideoItem, AudioItem> item;
            std::chrono::nanoseconds sessionOrigin{};
            {
                std::unique_lock lock(queueMutex);
                const auto waitFrom = std::chrono::steady_clock::now();
                queueChanged.wait(lock, [&] { return !videoQueue.empty() || !audioQueue.empty() || endOfInput; });
                if (videoQueue.empty() && audioQueue.empty())
                    return;
                if (framesTaken > 0)
                    waitedForInput += std::chrono::steady_clock::now() - waitFrom;
                sessionOrigin = *origin;   // items are queued only once the session has started
                // Oldest first, so the interleaver sees both kinds in time order.
                const bool videoFirst = !videoQueue.empty()
                                        && (audioQueue.empty() || videoQueue.front().timestamp <= audioQueue.front().timestamp);
                if (videoFirst) {
                    item = std::move(videoQueue.front());
                    videoQueue.pop_front();
                    ++framesTaken;
                } else {
                    audioQueueFrames -= static_cast<std::int64_t>(audioQueue.front().samples.size()) / settings.audioChannelCount;
                    item = std::move(audioQueue.front());
                    audioQueue.pop_front();
                }
            }
            queueTaken.notify_all();
            if (status != MovieWriterStatus::writing || endedBeforeFull)
                continue;   // failed or ended: drain and drop
            if (auto* video = std::get_if<VideoItem>(&item)) {
                const std::uint64_t writtenBefore = written;
                encodeVideo(*video, sessionOrigin);
                if (written != writtenBefore && video->picture)
                    std::swap(lastPicture, video->picture);
                recyclePicture(std::move(video->picture));
            } else if (auto* audio = std::get_if<AudioItem>(&item))
                queueAudio(*audio, sessionOrigin);
            writeAudioUpToVideo();
        }
    }

    void stopThread()
    {
        {
            std::lock_guard lock(queueMutex);
            endOfInput = true;
        }
        queueChanged.notify_all();
        queueTaken.notify_all();
        if (muxThread.joinable())
            muxThread.join();
    }
};

MovieWriter::MovieWriter() : impl_(std::make_unique<Impl>()) {}

MovieWriter::~MovieWriter()
{
    const MovieWriterStatus now = impl_->status;
    if (now != MovieWriterStatus::completed && now != MovieWriterStatus::cancelled && impl_->headerWritten)
        cancelWriting();
    impl_->stopThread();
}

Result<std::unique_ptr<MovieWriter>, WriterError> MovieWriter::create(const std::filesystem::path& path,
                                                                      const MovieWriterSettings& settings)
{
    if (settings.width < 2 || settings.height < 2 || settings.framesPerSecond < 1 || settings.audioTrackCount < 0)
        return fail(WriterError{"invalid movie settings"});
    std::unique_ptr<MovieWriter> writer(new MovieWriter());
    Impl& d = *writer->impl_;
    d.path = path;
    d.settings = settings;
    // H.264 in 4:2:0 needs even sides.
    d.settings.width &= ~1;
    d.settings.height &= ~1;

    const char* muxer = settings.container == MovieContainer::mpeg4 ? "mp4" : "mov";
    if (avformat_alloc_output_context2(&d.format, nullptr, muxer, path.c_str()) < 0 || !d.format)
        return fail(WriterError{"cannot create a " + containerName(settings.container) + " muxer"});

    const VideoCodecChoice choice = videoCodecChoice(settings.videoCodec);
    const AVCodec* codec = avcodec_find_encoder_by_name(choice.encoder);
    if (!codec)
        return fail(WriterError{std::string("the encoder ") + choice.encoder + " is missing"});
    const AVCodecID audioCodec = settings.audioCodec == MovieAudioCodec::aac ? AV_CODEC_ID_AAC : AV_CODEC_ID_PCM_F32LE;
    // Refused here, before anything is written, rather than by the muxer's header.
    if (avformat_query_codec(d.format->oformat, codec->id, FF_COMPLIANCE_NORMAL) != 1)
        return fail(WriterError{"the " + containerName(settings.container) + " container cannot carry "
                                + avcodec_get_name(codec->id) + " video"});
    if (settings.audioTrackCount > 0 && avformat_query_codec(d.format->oformat, audioCodec, FF_COMPLIANCE_NORMAL) != 1)
        return fail(WriterError{"the " + containerName(settings.container) + " container cannot carry "
                                + avcodec_get_name(audioCodec) + " audio"});
    d.videoStream = avformat_new_stream(d.format, nullptr);
    d.videoEncoder = avcodec_alloc_context3(codec);
    if (!d.videoStream || !d.videoEncoder)
        return fail(WriterError{"Cannot add video input"});
    AVCodecContext* enc = d.videoEncoder;
    enc->width = d.settings.width;
    enc->height = d.settings.height;
    enc->pix_fmt = choice.pixelFormat;
    enc->time_base = kVideoTimeBase;
    enc->framerate = AVRational{settings.framesPerSecond, 1};
    // A recording keeps a keyframe (and so a fragment) at least every second to bound what
    // a crash can lose.
    enc->gop_size = settings.keyFrameInterval > 0 ? settings.keyFrameInterval : settings.framesPerSecond;
    if (settings.videoBitRate > 0 && settings.videoCodec != MovieVideoCodec::proRes422)
        enc->bit_rate = settings.videoBitRate;
    if (d.format->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    switch (settings.videoCodec) {
    case MovieVideoCodec::proRes422:
        av_opt_set_int(enc->priv_data, "profile", 2, 0);   // 422 standard, tag "apcn"
        break;
    case MovieVideoCodec::hevc:
        av_opt_set(enc->priv_data, "x265-params", "log-level=error", 0);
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
            // As many threads as the cores the process may use.
            enc->thread_count = 0;
        }
        break;
    }
    if (const int opened = avcodec_open2(enc, codec, nullptr); opened < 0)
        return fail(WriterError{"Cannot add video input: " + ffmpegErrorText(opened)});
    avcodec_parameters_from_context(d.videoStream->codecpar, enc);
    if (settings.videoCodec == MovieVideoCodec::hevc)
        d.videoStream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');   // the tag players expect
    d.videoStream->time_base = kVideoTimeBase;
    d.videoStream->avg_frame_rate = AVRational{settings.framesPerSecond, 1};

    const AVCodec* aac = settings.audioCodec == MovieAudioCodec::aac ? avcodec_find_encoder(AV_CODEC_ID_AAC) : nullptr;
    if (settings.audioCodec == MovieAudioCodec::aac && settings.audioTrackCount > 0 && !aac)
        return fail(WriterError{"the AAC encoder is missing"});
    for (int track = 0; track < settings.audioTrackCount; ++track) {
        AVStream* stream = avformat_new_stream(d.format, nullptr);
        if (!stream)
            return fail(WriterError{"cannot add an audio track"});
        stream->time_base = AVRational{1, settings.audioSampleRate};
        if (const auto at = static_cast<std::size_t>(track);
            at < settings.audioTrackNames.size() && !settings.audioTrackNames[at].empty())
            av_dict_set(&stream->metadata, "handler_name", settings.audioTrackNames[at].c_str(), 0);
        d.audioStreams.push_back(stream);
        if (aac) {
            AVCodecContext* audio = avcodec_alloc_context3(aac);
            if (!audio)
                return fail(WriterError{"out of memory"});
            d.audioEncoders.push_back(audio);
            audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
            audio->sample_rate = settings.audioSampleRate;
            av_channel_layout_default(&audio->ch_layout, settings.audioChannelCount);
            audio->bit_rate = settings.audioBitRate;
            audio->time_base = AVRational{1, settings.audioSampleRate};
            if (d.format->oformat->flags & AVFMT_GLOBALHEADER)
                audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            if (const int opened = avcodec_open2(audio, aac, nullptr); opened < 0)
                return fail(WriterError{"cannot open the AAC encoder: " + ffmpegErrorText(opened)});
            avcodec_parameters_from_context(stream->codecpar, audio);
            continue;
        }
        AVCodecParameters* par = stream->codecpar;
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        par->codec_id = AV_CODEC_ID_PCM_F32LE;
        par->sample_rate = settings.audioSampleRate;
        av_channel_layout_default(&par->ch_layout, settings.audioChannelCount);
        par->bits_per_coded_sample = 32;
        par->block_align = 4 * settings.audioChannelCount;
        par->format = AV_SAMPLE_FMT_FLT;
    }
    d.audioTracks.resize(settings.audioTrackCount);

    d.yuv = av_frame_alloc();
    d.packet = av_packet_alloc();
    d.audioFrame = av_frame_alloc();
    if (!d.yuv || !d.packet || !d.audioFrame)
        return fail(WriterError{"out of memory"});
    d.yuv->format = enc->pix_fmt;
    d.yuv->width = enc->width;
    d.yuv->height = enc->height;
    if (av_frame_get_buffer(d.yuv, 0) < 0)
        return fail(WriterError{"out of memory"});
    return writer;
}

void MovieWriter::warmUp(const MovieWriterSettings& settings, const std::atomic<bool>& cancelled)
{
    // A writer that never starts writing opens no file: the name is only the container's.
    auto writer = create("warm-up.mov", settings);
    if (!writer)
        return;
    Impl& d = *(*writer)->impl_;
    if (d.videoEncoder->pix_fmt == AV_PIX_FMT_YUV420P)
        d.preparePictures();
    // A picture that changes every frame, so the encoder searches and codes as it will.
    QImage frame(d.settings.width, d.settings.height, QImage::Format_RGB32);
    const std::int64_t step = kVideoTimeBase.den / d.settings.framesPerSecond;
    for (int n = 0; n < kWarmUpFrames && !cancelled; ++n) {
        for (int row = 0; row < frame.height(); ++row) {
            auto* pixel = reinterpret_cast<std::uint32_t*>(frame.scanLine(row));
            for (int x = 0; x < frame.width(); ++x)
                pixel[x] = 0x010203u * static_cast<std::uint32_t>((x * 3 + row * 7 + n * 13) & 0xff);
        }
        auto picture = d.takePicture();
        if (!picture || !d.convertFrame(frame, picture.get(), d.appendScaler))
            return;
        picture->pts = n * step;
        picture->pict_type = n == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (avcodec_send_frame(d.videoEncoder, picture.get()) < 0)
            return;
        d.recyclePicture(std::move(picture));
        while (avcodec_receive_packet(d.videoEncoder, d.packet) >= 0)
            av_packet_unref(d.packet);
    }
    if (avcodec_send_frame(d.videoEncoder, nullptr) >= 0) {
        while (avcodec_receive_packet(d.videoEncoder, d.packet) >= 0)
            av_packet_unref(d.packet);
    }
}

Result<void, WriterError> MovieWriter::startWriting()
{
    Impl& d = *impl_;
    if (d.status != MovieWriterStatus::unknown)
        return fail(WriterError{"the writer has already started"});
    if (const int opened = avio_open(&d.format->pb, d.path.c_str(), AVIO_FLAG_WRITE); opened < 0) {
        d.status = MovieWriterStatus::failed;
        std::lock_guard lock(d.errorMutex);
        d.error = "cannot open '" + d.path.string() + "': " + ffmpegErrorText(opened);
        return fail(WriterError{d.error});
    }
    d.fileOpen = true;
    d.createdFile = true;
    AVDictionary* options = nullptr;
    if (d.settings.realTime) {
        // Fragments from the first keyframe on: the file is playable up to the last complete one.
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        av_dict_set(&options, "flush_packets", "1", 0);
    }
    const int wrote = avformat_write_header(d.format, &options);
    av_dict_free(&options);
    if (wrote < 0) {
        d.status = MovieWriterStatus::failed;
        avio_closep(&d.format->pb);
        d.fileOpen = false;
        d.removeOwnFile();
        std::lock_guard lock(d.errorMutex);
        d.error = "cannot write the movie header: " + ffmpegErrorText(wrote);
        return fail(WriterError{d.error});
    }
    // Audio of a fragment is interleaved with its video; keep the interleaver's wait short.
    d.format->max_interleave_delta = 500000;
    d.headerWritten = true;
    if (d.settings.realTime) {
        avio_flush(d.format->pb);
        d.keptBytes = avio_tell(d.format->pb);
    }
    if (d.settings.realTime && d.videoEncoder->pix_fmt == AV_PIX_FMT_YUV420P)
        d.preparePictures();
    d.status = MovieWriterStatus::writing;
    d.muxThread = std::thread([&d] { d.muxLoop(); });
    return {};
}

void MovieWriter::startSession(std::chrono::nanoseconds origin)
{
    std::lock_guard lock(impl_->queueMutex);
    if (!impl_->origin)
        impl_->origin = origin;
}

bool MovieWriter::takesI420(const MovieWriterSettings& settings, QSize size)
{
    return settings.videoCodec != MovieVideoCodec::proRes422 && size == QSize(settings.width, settings.height);
}

bool MovieWriter::appendVideo(const I420Picture& picture, std::chrono::nanoseconds timestamp)
{
    Impl& d = *impl_;
    if (d.status != MovieWriterStatus::writing)
        return false;
    if (d.videoEncoder->pix_fmt != AV_PIX_FMT_YUV420P || !takesI420(d.settings, picture.planes.size)) {
        QImage frame(picture.planes.size, QImage::Format_ARGB32_Premultiplied);
        if (frame.isNull())
            return false;
        picture.planes.toBgra(frame.rect(), frame);
        for (const I420Picture::Patch& patch : picture.patches)
            for (int y = 0; y < patch.image.height(); ++y)
                std::memcpy(frame.scanLine(patch.at.y() + y) + 4 * patch.at.x(), patch.image.constScanLine(y),
                            4 * static_cast<std::size_t>(patch.image.width()));
        return appendVideo(std::move(frame), timestamp);
    }
    {
        std::lock_guard lock(d.queueMutex);
        if (!d.origin || d.endOfInput)
            return false;
    }
    // A decoded frame with nothing over it is encoded from the decoder's own planes.
    const bool borrowed = picture.patches.empty() && picture.planes.frame;
    VideoItem item{QImage(), timestamp, borrowed ? borrowedPicture(*picture.planes.frame) : d.takePicture()};
    if (!item.picture) {
        d.fail("no memory for a video frame");
        return false;
    }
    if (!borrowed)
        picture.writeInto(item.picture->data, item.picture->linesize);
    return d.enqueue(std::move(item));
}

bool MovieWriter::appendVideo(QImage frame, std::chrono::nanoseconds timestamp)
{
    Impl& d = *impl_;
    if (d.status != MovieWriterStatus::writing)
        return false;
    VideoItem item{std::move(frame), timestamp, nullptr};
    {
        std::lock_guard lock(d.queueMutex);
        if (!d.origin || d.endOfInput)
            return false;
    }
    d.convertOnAppend(item);
    return d.enqueue(std::move(item));
}

bool MovieWriter::Impl::enqueue(VideoItem item)
{
    std::unique_ptr<AVFrame, FrameFree> droppedPicture;
    {
        std::unique_lock lock(queueMutex);
        if (!settings.realTime)
            queueTaken.wait(lock, [&] { return videoQueue.size() < kVideoQueueCapacity || endOfInput; });
        if (!origin || endOfInput) {
            lock.unlock();
            recyclePicture(std::move(item.picture));
            return false;
        }
        // Full: the oldest waiting frame goes, so the movie still runs to the newest moment.
        if (videoQueue.size() >= kVideoQueueCapacity) {
            droppedPicture = std::move(videoQueue.front().picture);
            videoQueue.pop_front();
            ++dropped;
        }
        videoQueue.push_back(std::move(item));
    }
    recyclePicture(std::move(droppedPicture));
    queueChanged.notify_one();
    return true;
}

bool MovieWriter::appendAudio(int track, std::vector<float> samples, std::chrono::nanoseconds timestamp)
{
    Impl& d = *impl_;
    if (d.status != MovieWriterStatus::writing || track < 0 || track >= d.settings.audioTrackCount)
        return false;
    const auto frames = static_cast<std::int64_t>(samples.size()) / d.settings.audioChannelCount;
    const std::int64_t capacity = kAudioQueueSeconds * d.settings.audioSampleRate * d.settings.audioTrackCount;
    {
        std::unique_lock lock(d.queueMutex);
        // A chunk larger than the whole queue still goes in once the queue is empty.
        const auto hasRoom = [&] { return d.audioQueueFrames == 0 || d.audioQueueFrames + frames <= capacity; };
        if (!d.settings.realTime)
            d.queueTaken.wait(lock, [&] { return hasRoom() || d.endOfInput; });
        if (!d.origin || d.endOfInput)
            return false;
        if (!hasRoom()) {
            lock.unlock();
            d.countDroppedAudio(track, frames, "the queue is full");
            return false;
        }
        d.audioQueueFrames += frames;
        d.audioQueue.push_back(AudioItem{track, std::move(samples), timestamp});
    }
    d.queueChanged.notify_one();
    return true;
}

void MovieWriter::setFailureHandler(std::function<void(const std::string&)> handler)
{
    std::lock_guard lock(impl_->errorMutex);
    impl_->failureHandler = std::move(handler);
}

Result<void, WriterError> MovieWriter::finishWriting()
{
    Impl& d = *impl_;
    if (!d.headerWritten)
        return fail(WriterError{"the writer never started writing"});
    d.stopThread();
    if (!d.settings.realTime)
        movieWriterLog.debug("'{}': {} frames; the encoder waited {:.2f} s for them after the first",
                             d.path.filename().string(), d.framesTaken,
                             std::chrono::duration<double>(d.waitedForInput).count());
    if (const std::int64_t until = d.holdPictureUntil.load();
        until >= 0 && d.lastPicture && d.origin && d.status == MovieWriterStatus::writing && !d.endedBeforeFull) {
        const std::int64_t pts =
            av_rescale_q((std::chrono::nanoseconds(until) - *d.origin).count(), AVRational{1, 1000000000}, kVideoTimeBase);
        if (pts > d.lastVideoPts) {
            VideoItem again{QImage(), std::chrono::nanoseconds(until), std::move(d.lastPicture)};
            d.encodeVideo(again, *d.origin);
        }
    }
    d.lastPicture.reset();
    if (d.status == MovieWriterStatus::writing) {
        if (const int sent = avcodec_send_frame(d.videoEncoder, nullptr); sent < 0)
            d.fail("flushing the encoder failed: " + ffmpegErrorText(sent));
        else
            d.writePackets();
        d.writeAudioUpToVideo(true);   // what lies past the last frame is left out
        if (d.status == MovieWriterStatus::writing)
            d.flushAudioEncoders();
    }
    if (d.status == MovieWriterStatus::writing)
        d.wroteToFile(av_write_trailer(d.format), "finishing the movie failed: ");
    if (d.fileOpen) {
        avio_closep(&d.format->pb);
        d.fileOpen = false;
    }
    d.headerWritten = false;
    if (d.diskFull && d.settings.realTime && d.status != MovieWriterStatus::writing) {
        // What lies past the last whole fragment is the one the disk had no room for: cut
        // off, it no longer hides the end of the movie, and its room is free again.
        std::error_code error;
        std::filesystem::resize_file(d.path, static_cast<std::uintmax_t>(d.keptBytes), error);
        if (error)
            movieWriterLog.error("cutting '{}' back to its last fragment failed: {}", d.path.string(), error.message());
    }
    if (d.status != MovieWriterStatus::writing)
        return fail(WriterError{errorDescription(), d.diskFull});
    d.status = MovieWriterStatus::completed;
    if (d.endedBeforeFull)
        return fail(WriterError{errorDescription(), true});
    return {};
}

void MovieWriter::holdLastPictureUntil(std::chrono::nanoseconds end) { impl_->holdPictureUntil = end.count(); }

void MovieWriter::cancelWriting()
{
    Impl& d = *impl_;
    d.status = MovieWriterStatus::cancelled;   // the muxing thread drops what is still queued
    d.stopThread();
    if (d.fileOpen) {
        avio_closep(&d.format->pb);
        d.fileOpen = false;
    }
    d.headerWritten = false;
    d.removeOwnFile();
}

MovieWriterStatus MovieWriter::status() const { return impl_->status; }

std::string MovieWriter::errorDescription() const
{
    std::lock_guard lock(impl_->errorMutex);
    return impl_->error;
}

std::uint64_t MovieWriter::writtenVideoFrames() const { return impl_->written; }
std::uint64_t MovieWriter::droppedVideoFrames() const { return impl_->dropped; }
std::uint64_t MovieWriter::droppedAudioFrames() const { return impl_->droppedAudio; }
