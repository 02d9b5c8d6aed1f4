#include "Platform/Media/GifWriter.h"

#include "Platform/Media/FfmpegHandles.h"
#include "Platform/Media/FilterGraph.h"

#include <fmt/format.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstring>

struct GifWriter::Impl {
    std::filesystem::path path;
    QSize size;
    int delay = 1;
    std::int64_t nextPts = 0;
    std::unique_ptr<FilterGraph> palette;
    std::unique_ptr<AVCodecContext, CodecFree> encoder;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    std::unique_ptr<AVFrame, FrameFree> frame{av_frame_alloc()};
    std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
    bool headerWritten = false;
    bool finished = false;

    MediaError error(const std::string& what) const { return {path.string(), what}; }
    MediaError error(const std::string& what, int code) const { return error(what + ": " + ffmpegErrorText(code)); }

    ~Impl()
    {
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    Result<void, MediaError> writePackets()
    {
        for (;;) {
            int rc = avcodec_receive_packet(encoder.get(), packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return {};
            if (rc < 0)
                return fail(error("Could not encode the GIF", rc));
            packet->duration = delay;
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            rc = av_interleaved_write_frame(format, packet.get());
            if (rc < 0)
                return fail(error("Could not write the GIF", rc));
        }
    }

    // Drains the palette graph into the encoder.
    Result<void, MediaError> encodeFiltered()
    {
        for (;;) {
            auto got = palette->pull(frame.get());
            if (!got)
                return fail(got.error());
            if (!*got)
                return {};
            frame->pict_type = AV_PICTURE_TYPE_NONE;
            int rc = avcodec_send_frame(encoder.get(), frame.get());
            av_frame_unref(frame.get());
            if (rc < 0)
                return fail(error("Could not encode the GIF", rc));
            if (auto written = writePackets(); !written)
                return written;
        }
    }
};

GifWriter::GifWriter() : impl_(std::make_unique<Impl>()) {}
GifWriter::~GifWriter() = default;

int GifWriter::delayCentiseconds() const { return impl_->delay; }

Result<std::unique_ptr<GifWriter>, MediaError> GifWriter::create(const std::filesystem::path& path, QSize size,
                                                                 int framesPerSecond)
{
    std::unique_ptr<GifWriter> writer(new GifWriter);
    Impl& d = *writer->impl_;
    d.path = path;
    d.size = size;
    if (size.isEmpty() || framesPerSecond < 1)
        return fail(d.error("Invalid GIF size or frame rate"));
    d.delay = std::max(1, static_cast<int>(std::lround(100.0 / framesPerSecond)));

    // One palette per frame, from that frame's own colours.
    auto graph = FilterGraph::create(
        FilterGraph::Kind::video,
        fmt::format("video_size={}x{}:pix_fmt=bgra:time_base=1/100:pixel_aspect=1/1", size.width(), size.height()),
        "split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];[b][p]paletteuse=new=1", path.string());
    if (!graph)
        return fail(graph.error());
    d.palette = std::move(*graph);

    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
    if (!codec)
        return fail(d.error("No GIF encoder"));
    d.encoder.reset(avcodec_alloc_context3(codec));
    d.encoder->width = size.width();
    d.encoder->height = size.height();
    d.encoder->pix_fmt = AV_PIX_FMT_PAL8;
    d.encoder->time_base = {1, 100};
    int rc = avcodec_open2(d.encoder.get(), codec, nullptr);
    if (rc < 0)
        return fail(d.error("Could not open the GIF encoder", rc));

    rc = avformat_alloc_output_context2(&d.format, nullptr, "gif", path.c_str());
    if (rc < 0 || !d.format)
        return fail(d.error("Could not make the GIF file", rc));
    d.stream = avformat_new_stream(d.format, nullptr);
    if (!d.stream)
        return fail(d.error("Out of memory"));
    avcodec_parameters_from_context(d.stream->codecpar, d.encoder.get());
    d.stream->time_base = {1, 100};
    rc = avio_open(&d.format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0)
        return fail(d.error("Could not open", rc));
    AVDictionary* options = nullptr;
    av_dict_set(&options, "loop", "0", 0);
    rc = avformat_write_header(d.format, &options);
    av_dict_free(&options);
    if (rc < 0)
        return fail(d.error("Could not write the GIF header", rc));
    d.headerWritten = true;
    return writer;
}

Result<void, MediaError> GifWriter::addFrame(const QImage& image)
{
    Impl& d = *impl_;
    if (d.finished)
        return fail(d.error("The GIF is finished"));
    if (image.size() != d.size)
        return fail(d.error("Frame size differs from the GIF's"));
    const QImage bgra = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
        ? image
        : image.convertToFormat(QImage::Format_ARGB32);
    AVFrame* f = d.frame.get();
    f->format = AV_PIX_FMT_BGRA;
    f->width = d.size.width();
    f->height = d.size.height();
    int rc = av_frame_get_buffer(f, 0);
    if (rc < 0)
        return fail(d.error("Out of memory", rc));
    for (int y = 0; y < d.size.height(); ++y) {
        std::uint8_t* row = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
        std::memcpy(row, bgra.constScanLine(y), static_cast<std::size_t>(d.size.width()) * 4);
        if (bgra.format() == QImage::Format_RGB32)
            for (int x = 0; x < d.size.width(); ++x)
                row[x * 4 + 3] = 0xff;
    }
    f->pts = d.nextPts;
    d.nextPts += d.delay;
    if (auto pushed = d.palette->push(f); !pushed)
        return pushed;
    return d.encodeFiltered();
}

Result<void, MediaError> GifWriter::finish()
{
    Impl& d = *impl_;
    if (d.finished)
        return {};
    d.finished = true;
    if (auto pushed = d.palette->push(nullptr); !pushed)
        return pushed;
    if (auto drained = d.encodeFiltered(); !drained)
        return drained;
    int rc = avcodec_send_frame(d.encoder.get(), nullptr);
    if (rc < 0)
        return fail(d.error("Could not encode the GIF", rc));
    if (auto written = d.writePackets(); !written)
        return written;
    rc = av_write_trailer(d.format);
    avio_closep(&d.format->pb);
    if (rc < 0)
        return fail(d.error("Could not finish the GIF", rc));
    return {};
}
