#pragma once

#include <string>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// What this folder's .cpp files share about FFmpeg objects: the deleters their
// std::unique_ptr hold them with, and FFmpeg's text for an error code.
struct CodecFree {
    void operator()(AVCodecContext* c) const;
};
struct FrameFree {
    void operator()(AVFrame* f) const;
};
struct PacketFree {
    void operator()(AVPacket* p) const;
};

std::string ffmpegErrorText(int code);

// Sends FFmpeg's own log lines through the project's log (done once at start-up by this
// folder): warnings and errors by default, its chatter only with the debug log on.
void routeFfmpegLog();
