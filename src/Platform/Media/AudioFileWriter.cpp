/*
 * Encodes interleaved float samples with libavcodec and stores the packets through a libavformat
 * container. Creation picks the codec, opens the encoder and writes the header before a writer is
 * handed out. Samples then collect in a buffer that is cut into encoder-sized frames, and each
 * frame sent is followed by draining the packets it produced. Finishing sends the short remainder,
 * flushes the encoder, and only then writes the trailer and closes the file. The implementation
 * struct owns the FFmpeg objects, so its destructor also cleans up after a creation that stopped
 * halfway.
 */
#include "Platform/Media/AudioFileWriter.h"

#include "Platform/Media/FfmpegHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <vector>

struct AudioFileWriter::Impl {
    std::filesystem::path path;
    AudioFileFormat format;
    AVFormatContext* output = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // A trailer is valid only after a header and must be written once; the destructor reads these
    // two flags to decide whether it is still due.
    bool headerWritten = false;
    bool finished = false;
    int frameSize = 4096;          // frames per encoder call
    // Counts the frames given to the encoder, which is also the next timestamp because the
    // encoder's time base is one sample period.
    std::int64_t nextPts = 0;
    std::vector<float> pending;    // interleaved, fewer than frameSize frames once write() returns

    // The order matters: the trailer needs the open file, and closing needs the format context.
    // Freeing that context also frees the stream, so stream has no release of its own. Samples
    // still pending or held in the encoder are not flushed here.
    ~Impl()
    {
        if (headerWritten && !finished)
            av_write_trailer(output);
        if (output && !(output->oformat->flags & AVFMT_NOFILE))
            avio_closep(&output->pb);
        avformat_free_context(output);
        avcodec_free_context(&encoder);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    MediaError error(const std::string& message, int code = 0) const
    {
        return {path.string(), code ? message + ": " + ffmpegErrorText(code) : message};
    }

    Result<void, MediaError> drainPackets()
    {
        for (;;) {
            int rc = avcodec_receive_packet(encoder, packet);
            // Neither code is a failure: EAGAIN means the encoder wants more input, EOF that it
            // has been flushed completely.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return {};
            if (rc < 0)
                return fail(error("Could not encode the audio", rc));
            // Writing the header may have changed the stream's time base, so timestamps are
            // converted. At 44100 Hz, with a stream base of 1/1000, 44100 becomes 1000.
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // This call takes over the packet's data and leaves the packet blank, so the loop can
            // reuse it without an unref.
            rc = av_interleaved_write_frame(output, packet);
            if (rc < 0)
                return fail(error("Could not write the audio", rc));
        }
    }

    // Encodes `frames` frames from the front of `pending`.
    Result<void, MediaError> encode(int frames)
    {
        // The encoder may still hold a reference to the previous buffer, so every call gets a new
        // one. The unref also resets the fields, and format, layout and sample count must be set
        // again before the buffer is allocated.
        av_frame_unref(frame);
        frame->format = encoder->sample_fmt;
        frame->sample_rate = encoder->sample_rate;
        frame->nb_samples = frames;
        av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
        if (int rc = av_frame_get_buffer(frame, 0); rc < 0)
            return fail(error("Could not allocate an audio frame", rc));
        const int channels = format.channels;
        if (encoder->sample_fmt == AV_SAMPLE_FMT_FLTP) {
            for (int c = 0; c < channels; ++c) {
                auto* plane = reinterpret_cast<float*>(frame->data[c]);
                // Planar formats keep one array per channel. In stereo, sample 3 of channel 1
                // comes from pending[3 * 2 + 1], which is index 7.
                for (int i = 0; i < frames; ++i)
                    plane[i] = pending[static_cast<std::size_t>(i) * channels + c];
            }
        } else {
            std::copy_n(pending.begin(), static_cast<std::size_t>(frames) * channels,
                        reinterpret_cast<float*>(frame->data[0]));
        }
        // The samples leave the buffer before the send, so a failed send does not queue them a
        // second time.
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(frames) * channels);
        frame->pts = nextPts;
        nextPts += frames;
        if (int rc = avcodec_send_frame(encoder, frame); rc < 0)
            return fail(error("Could not encode the audio", rc));
        // Draining after every frame keeps the encoder ready to accept the next one.
        return drainPackets();
    }
};

AudioFileWriter::AudioFileWriter() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
AudioFileWriter::~AudioFileWriter() = default;

Result<std::unique_ptr<AudioFileWriter>, MediaError> AudioFileWriter::create(const std::filesystem::path& path,
                                                                            AudioFileFormat format)
{
    std::unique_ptr<AudioFileWriter> writer(new AudioFileWriter());
    Impl& d = *writer->impl_;
    d.path = path;
    d.format = format;
    if (format.sampleRate < 1 || format.channels < 1)
        return fail(d.error("Invalid audio format"));
    d.frame = av_frame_alloc();
    d.packet = av_packet_alloc();
    if (!d.frame || !d.packet)
        return fail(d.error("Out of memory"));

    int rc = avformat_alloc_output_context2(&d.output, nullptr, nullptr, path.c_str());
    if (rc < 0 || !d.output)
        return fail(d.error("No container for this file name", rc));
    const AVOutputFormat* container = d.output->oformat;
    // Float PCM keeps the samples exactly; containers that refuse it (MP4, M4A) get their own codec.
    AVCodecID codecId = AV_CODEC_ID_PCM_F32LE;
    // Only 1 is a clear yes; 0 means no and a negative value means libavformat cannot tell, so
    // both fall back to the container's default.
    if (avformat_query_codec(container, codecId, FF_COMPLIANCE_NORMAL) != 1)
        codecId = container->audio_codec;
    const AVCodec* codec = avcodec_find_encoder(codecId);
    if (!codec)
        return fail(d.error("No audio encoder for this container"));

    d.encoder = avcodec_alloc_context3(codec);
    if (!d.encoder)
        return fail(d.error("Out of memory"));
    d.encoder->sample_rate = format.sampleRate;
    av_channel_layout_default(&d.encoder->ch_layout, format.channels);
    d.encoder->time_base = AVRational{1, format.sampleRate};
    d.encoder->sample_fmt = AV_SAMPLE_FMT_FLT;
    // Without a list the encoder states no restriction and packed float stays. Otherwise the first
    // packed or planar float entry wins, since encode() can fill only these two.
    if (codec->sample_fmts) {
        const AVSampleFormat* supported = codec->sample_fmts;
        while (*supported != AV_SAMPLE_FMT_NONE && *supported != AV_SAMPLE_FMT_FLT && *supported != AV_SAMPLE_FMT_FLTP)
            ++supported;
        if (*supported == AV_SAMPLE_FMT_NONE)
            return fail(d.error(std::string("The encoder ") + codec->name + " takes no float samples"));
        d.encoder->sample_fmt = *supported;
    }
    // Scales with the channels: stereo gets 128000 bits per second.
    if (codecId == AV_CODEC_ID_AAC)
        d.encoder->bit_rate = 64000 * format.channels;
    // Must be set before the encoder is opened, because that is when it produces the global header
    // data.
    if (container->flags & AVFMT_GLOBALHEADER)
        d.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (rc = avcodec_open2(d.encoder, codec, nullptr); rc < 0)
        return fail(d.error("Could not open the audio encoder", rc));
    // Encoders with a fixed frame size need exactly that many samples in every frame but the last.
    // PCM reports 0 and keeps the default of 4096.
    if (d.encoder->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
        d.frameSize = d.encoder->frame_size;

    d.stream = avformat_new_stream(d.output, nullptr);
    if (!d.stream)
        return fail(d.error("Out of memory"));
    d.stream->time_base = d.encoder->time_base;
    // Copied after opening, so that the track also receives the header data and settings the
    // encoder filled in.
    if (rc = avcodec_parameters_from_context(d.stream->codecpar, d.encoder); rc < 0)
        return fail(d.error("Could not set up the audio track", rc));
    if (!(container->flags & AVFMT_NOFILE)) {
        if (rc = avio_open(&d.output->pb, path.c_str(), AVIO_FLAG_WRITE); rc < 0)
            return fail(d.error("Could not create the file", rc));
    }
    if (rc = avformat_write_header(d.output, nullptr); rc < 0)
        return fail(d.error("Could not write the file header", rc));
    // From here on the destructor owes the file a trailer.
    d.headerWritten = true;
    return writer;
}

const AudioFileFormat& AudioFileWriter::format() const
{
    return impl_->format;
}

Result<void, MediaError> AudioFileWriter::write(std::span<const float> interleaved)
{
    Impl& d = *impl_;
    if (d.finished)
        return fail(d.error("The file is already finished"));
    if (interleaved.size() % static_cast<std::size_t>(d.format.channels) != 0)
        return fail(d.error("Audio written in partial frames"));
    d.pending.insert(d.pending.end(), interleaved.begin(), interleaved.end());
    // With a frame size of 1024, 5000 mono samples make four encode() calls and leave 904 pending.
    while (d.pending.size() >= static_cast<std::size_t>(d.frameSize) * d.format.channels) {
        if (auto encoded = d.encode(d.frameSize); !encoded)
            return encoded;
    }
    return {};
}

Result<void, MediaError> AudioFileWriter::finish()
{
    Impl& d = *impl_;
    if (d.finished)
        return {};
    if (!d.pending.empty()) {
        // The division is exact because write() refuses partial frames.
        if (auto encoded = d.encode(static_cast<int>(d.pending.size() / d.format.channels)); !encoded)
            return encoded;
    }
    // A null frame starts the flush: the encoder then gives out what it held back and accepts no
    // further audio.
    if (int rc = avcodec_send_frame(d.encoder, nullptr); rc < 0)
        return fail(d.error("Could not finish encoding", rc));
    if (auto drained = d.drainPackets(); !drained)
        return drained;
    // Set before the trailer is tried, so the destructor does not write it again if this attempt
    // fails.
    d.finished = true;
    if (int rc = av_write_trailer(d.output); rc < 0)
        return fail(d.error("Could not finish the file", rc));
    if (!(d.output->oformat->flags & AVFMT_NOFILE)) {
        // Closing can still report a failed write. It also nulls the pointer, which makes the
        // destructor's close harmless.
        if (int rc = avio_closep(&d.output->pb); rc < 0)
            return fail(d.error("Could not close the file", rc));
    }
    return {};
}
