/*
 * Frees FFmpeg objects for the unique_ptr deleters, words its error codes, and routes its log
 * during static initialisation.
 */
#include "Platform/Media/FfmpegHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

namespace {
// Before any FFmpeg object of this folder is made.
[[maybe_unused]] const bool g_ffmpegLogRouted = (routeFfmpegLog(), true);
}

// FFmpeg's free functions null the pointer they are given, here just the parameter's copy.
void CodecFree::operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
void FrameFree::operator()(AVFrame* f) const { av_frame_free(&f); }
void PacketFree::operator()(AVPacket* p) const { av_packet_free(&p); }

std::string ffmpegErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}
