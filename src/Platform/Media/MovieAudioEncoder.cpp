/*
 * Lays timestamped chunks of interleaved float samples onto the audio tracks of a movie and writes
 * them as AAC or raw float PCM. After create, place queues each chunk in its track's pending
 * samples, and writeUpTo hands them to encode or writePcm only as far as the video has come. Per
 * track, placedEnd marks where queued sound ends and written where handed-over sound ends, both
 * counted in samples per channel. The last writeUpTo, with final set, must come before flush,
 * because the encoders take no samples after it.
 */
#include "Platform/Media/MovieAudioEncoder.h"

#include "Platform/Media/FfmpegHandles.h"
#include "Platform/Media/MovieMuxer.h"

#include "Support/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstring>

namespace {

const Log movieAudioLog{"MovieWriter"};

// A jump in audio times larger than this is a real gap (the source stalled, or the sound
// server skipped sound to catch up) and is filled with silence, so the sound after it keeps
// its place; smaller ones are jitter in the chunks' capture stamps (up to about 30 ms on a
// busy machine), and the track stays continuous.
constexpr std::int64_t kAudioGapToleranceMs = 40;
// How far a recording's audio track that has had no chunk yet may lag behind the video
// before it is written as silence: a sound server may hold a new stream back for up to its
// idle latency (2 s), and a track with nothing in the fragments a kill leaves is lost whole.
constexpr std::int64_t kSilentTrackLagMs = 500;

}   // namespace

int MovieAudioEncoder::codecId(const MovieWriterSettings& settings)
{
    return settings.audioCodec == MovieAudioCodec::aac ? AV_CODEC_ID_AAC : AV_CODEC_ID_PCM_F32LE;
}

// Each encoder joins the object before it is opened, so an early return lets the destructor free
// it. The muxer is kept by address and must outlive the result. Errors go through ::fail because
// the parameter hides that function.
Result<std::unique_ptr<MovieAudioEncoder>, WriterError>
MovieAudioEncoder::create(MovieMuxer& mux, const MovieWriterSettings& settings, Failure fail)
{
    std::unique_ptr<MovieAudioEncoder> audio(new MovieAudioEncoder());
    audio->mux_ = &mux;
    audio->settings_ = settings;
    audio->fail_ = std::move(fail);
    const AVCodec* aac = settings.audioCodec == MovieAudioCodec::aac ? avcodec_find_encoder(AV_CODEC_ID_AAC) : nullptr;
    if (settings.audioCodec == MovieAudioCodec::aac && settings.audioTrackCount > 0 && !aac)
        return ::fail(WriterError{"the AAC encoder is missing"});
    for (int track = 0; track < settings.audioTrackCount; ++track) {
        AVStream* stream = mux.addStream();
        if (!stream)
            return ::fail(WriterError{"cannot add an audio track"});
        stream->time_base = AVRational{1, settings.audioSampleRate};
        if (const auto at = static_cast<std::size_t>(track);
            at < settings.audioTrackNames.size() && !settings.audioTrackNames[at].empty())
            av_dict_set(&stream->metadata, "handler_name", settings.audioTrackNames[at].c_str(), 0);
        audio->streams_.push_back(stream);
        if (aac) {
            AVCodecContext* encoder = avcodec_alloc_context3(aac);
            if (!encoder)
                return ::fail(WriterError{"out of memory"});
            audio->encoders_.push_back(encoder);
            encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
            encoder->sample_rate = settings.audioSampleRate;
            av_channel_layout_default(&encoder->ch_layout, settings.audioChannelCount);
            encoder->bit_rate = settings.audioBitRate;
            encoder->time_base = AVRational{1, settings.audioSampleRate};
            // Containers with a global header keep the codec's setup there instead of in the
            // packets. The encoder reads this flag while opening, so it must be set before
            // avcodec_open2.
            if (mux.wantsGlobalHeader())
                encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            if (const int opened = avcodec_open2(encoder, aac, nullptr); opened < 0)
                return ::fail(WriterError{"cannot open the AAC encoder: " + ffmpegErrorText(opened)});
            // Copied after opening, because the encoder fills in its extradata and frame size only
            // then.
            avcodec_parameters_from_context(stream->codecpar, encoder);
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
    audio->tracks_.resize(settings.audioTrackCount);
    audio->frame_ = av_frame_alloc();
    audio->packet_ = av_packet_alloc();
    if (!audio->frame_ || !audio->packet_)
        return ::fail(WriterError{"out of memory"});
    return audio;
}

MovieAudioEncoder::~MovieAudioEncoder()
{
    for (AVCodecContext*& encoder : encoders_)
        avcodec_free_context(&encoder);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

void MovieAudioEncoder::countDropped(int track, std::int64_t frames, const char* why)
{
    // fetch_add returns the total before this drop, so the log adds it again: 1000 earlier and 480
    // now read as 1480 in all, over all tracks together.
    const std::uint64_t before = dropped_.fetch_add(static_cast<std::uint64_t>(frames));
    movieAudioLog.error("audio track {}: {} samples dropped ({}); {} dropped in all", track, frames, why,
                        before + static_cast<std::uint64_t>(frames));
}

// Written once video has reached it, so a track never runs past the movie's last frame
// (generated and virtual sources deliver audio ahead of real time).
void MovieAudioEncoder::place(const Chunk& chunk, std::chrono::nanoseconds origin)
{
    const int channels = settings_.audioChannelCount;
    const std::int64_t rate = settings_.audioSampleRate;
    const std::int64_t tolerance = rate * kAudioGapToleranceMs / 1000;
    Track& track = tracks_[chunk.track];
    const auto frames = static_cast<std::int64_t>(chunk.samples.size()) / channels;
    // Nanoseconds since the origin become a sample position, rounded to the nearest: 20 ms at
    // 48000 Hz gives 960. av_rescale avoids the 64-bit overflow that a plain product would reach
    // after some 53 hours.
    const std::int64_t start = av_rescale((chunk.timestamp - origin).count(), rate, 1000000000);
    std::int64_t skip = 0;
    // At 48000 Hz the tolerance is 1920 samples. With placedEnd at 48000, a chunk for 47000
    // overlaps by 1000 and is appended whole, a little late; one for 45000 overlaps by 3000, so
    // its first 3000 samples are cut and counted as dropped.
    if (start < track.placedEnd) {
        const std::int64_t overlap = track.placedEnd - start;
        if (start < 0) {
            skip = std::min(overlap, frames);   // before the movie began: not part of it
        } else if (overlap > tolerance) {
            // A chunk for a moment that is already placed: its earlier part is lost.
            skip = std::min(overlap, frames);
            countDropped(chunk.track, skip, "a chunk for a moment already written");
        }
    } else if (const std::int64_t gap = start - track.placedEnd; gap > 0 && (!track.hasChunk || gap > tolerance)) {
        // A first chunk has no earlier sound to continue, so any gap before it is filled exactly.
        // Later gaps within the tolerance are closed instead, which puts the chunk slightly early.
        track.pending.insert(track.pending.end(), static_cast<std::size_t>(gap * channels), 0.0f);
        track.placedEnd += gap;
    }
    // Returning before hasChunk is set means that a chunk wholly before the movie's start still
    // leaves the next one to be placed exactly by its time.
    if (skip >= frames)
        return;
    track.pending.insert(track.pending.end(), chunk.samples.begin() + static_cast<std::ptrdiff_t>(skip * channels),
                         chunk.samples.begin() + static_cast<std::ptrdiff_t>(frames * channels));
    track.placedEnd += frames - skip;
    track.hasChunk = true;
}

void MovieAudioEncoder::writeUpTo(std::int64_t videoEnd, bool final)
{
    const int channels = settings_.audioChannelCount;
    const std::int64_t silentTrackEnd = videoEnd - settings_.audioSampleRate * kSilentTrackLagMs / 1000;
    for (int index = 0; index < settings_.audioTrackCount; ++index) {
        Track& track = tracks_[index];
        // At 48000 Hz the lag is 24000 samples: with videoEnd at 96000, a track without a chunk
        // gets silence up to 72000. hasChunk stays false, so a first chunk after that point still
        // gets its exact place.
        if (settings_.realTime && !track.hasChunk && track.placedEnd < silentTrackEnd) {
            track.pending.insert(track.pending.end(),
                                 static_cast<std::size_t>((silentTrackEnd - track.placedEnd) * channels), 0.0f);
            track.placedEnd = silentTrackEnd;
        }
        // Pads a short track to end with the video. Samples beyond videoEnd are held back by the
        // limit on frames below.
        if (final && track.placedEnd < videoEnd) {
            track.pending.insert(track.pending.end(), static_cast<std::size_t>((videoEnd - track.placedEnd) * channels),
                                 0.0f);
            track.placedEnd = videoEnd;
        }
        const std::int64_t available = static_cast<std::int64_t>(track.pending.size()) / channels;
        std::int64_t frames = std::min(available, videoEnd - track.written);
        const std::int64_t frameSize = encoders_.empty() ? 0 : encoders_[index]->frame_size;
        // An encoder with a fixed frame size takes a short frame only as its last, so a remainder
        // waits in pending: at 1024 per frame, 2500 samples send 2048 and keep 452. A final call
        // with less than one frame sends it as it is.
        if (frameSize > 0 && !(final && frames < frameSize))
            frames -= frames % frameSize;
        if (frames <= 0)
            continue;
        const bool wrote = encoders_.empty() ? writePcm(index, track.pending.data(), frames)
                                             : encode(index, track.pending.data(), frames);
        if (!wrote)
            return;
        // encode and writePcm have already advanced written by this amount; removing the same
        // samples keeps pending equal to the stretch from written to placedEnd.
        track.pending.erase(track.pending.begin(), track.pending.begin() + frames * channels);
    }
}

// Interleaved samples into the track's encoder, one encoder frame at a time.
bool MovieAudioEncoder::encode(int track, const float* samples, std::int64_t frames)
{
    AVCodecContext* encoder = encoders_[track];
    const int channels = settings_.audioChannelCount;
    const std::int64_t step = encoder->frame_size > 0 ? encoder->frame_size : frames;
    for (std::int64_t done = 0; done < frames; done += step) {
        const int count = static_cast<int>(std::min(step, frames - done));
        // The encoder may still hold the previous buffer, so each round allocates another. Unref
        // also clears the fields, and av_frame_get_buffer needs the format, sample count and
        // layout to size it.
        av_frame_unref(frame_);
        frame_->format = encoder->sample_fmt;
        frame_->nb_samples = count;
        frame_->sample_rate = encoder->sample_rate;
        av_channel_layout_copy(&frame_->ch_layout, &encoder->ch_layout);
        if (av_frame_get_buffer(frame_, 0) < 0) {
            fail_("no memory for audio");
            return false;
        }
        // Planar float wants one array per channel: in stereo with done at 1024, the first value
        // of channel 1 comes from samples[2049].
        for (int c = 0; c < channels; ++c) {
            auto* plane = reinterpret_cast<float*>(frame_->data[c]);
            for (int i = 0; i < count; ++i)
                plane[i] = samples[(done + i) * channels + c];
        }
        // The encoder's time base is one tick per sample, so the running count serves as the
        // timestamp.
        frame_->pts = tracks_[track].written;
        tracks_[track].written += count;
        if (const int sent = avcodec_send_frame(encoder, frame_); sent < 0) {
            fail_("audio encoding failed: " + ffmpegErrorText(sent));
            return false;
        }
        // Drained after each frame, since an encoder with output waiting may refuse the next one.
        if (!writePackets(track))
            return false;
    }
    return true;
}

bool MovieAudioEncoder::writePackets(int track)
{
    AVCodecContext* encoder = encoders_[track];
    for (;;) {
        const int received = avcodec_receive_packet(encoder, packet_);
        // EAGAIN means the encoder wants more input before it gives a packet, EOF that it is empty
        // after flush; both count as success.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0) {
            fail_("audio encoding failed: " + ffmpegErrorText(received));
            return false;
        }
        // The muxer may replace a stream's time base when it writes the header, so the one
        // requested in create cannot be assumed.
        av_packet_rescale_ts(packet_, encoder->time_base, streams_[track]->time_base);
        packet_->stream_index = streams_[track]->index;
        if (!mux_->write(packet_, "writing audio failed: "))
            return false;
    }
}

// A null frame marks the end of input and makes an encoder release what it held back. With PCM
// there are no encoders, so the loop does nothing.
void MovieAudioEncoder::flush()
{
    for (int track = 0; track < static_cast<int>(encoders_.size()); ++track) {
        if (const int sent = avcodec_send_frame(encoders_[track], nullptr); sent < 0) {
            fail_("flushing the audio encoder failed: " + ffmpegErrorText(sent));
            return;
        }
        if (!writePackets(track))
            return;
    }
}

// PCM skips the encoder: the samples are copied unchanged into one packet, 8192 bytes for 1024
// stereo frames.
bool MovieAudioEncoder::writePcm(int track, const float* samples, std::int64_t frames)
{
    const int bytes = static_cast<int>(frames * settings_.audioChannelCount * sizeof(float));
    if (av_new_packet(packet_, bytes) < 0) {
        fail_("no memory for audio");
        return false;
    }
    std::memcpy(packet_->data, samples, bytes);
    packet_->pts = packet_->dts = tracks_[track].written;
    packet_->duration = frames;
    packet_->stream_index = streams_[track]->index;
    packet_->flags |= AV_PKT_FLAG_KEY;
    av_packet_rescale_ts(packet_, AVRational{1, settings_.audioSampleRate}, streams_[track]->time_base);
    tracks_[track].written += frames;
    return mux_->write(packet_, "writing audio failed: ");
}
