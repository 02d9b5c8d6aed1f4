#include "Platform/Media/FfmpegHandles.h"

#include "Support/Log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <string>

namespace {

const Log ffmpegLog{"FFmpeg"};

// FFmpeg's libraries write through here instead of straight to stderr. Warnings and
// errors go to the default log; what they say at the info level and below (an encoder's
// statistics at its end, stream details) only to the debug log.
void logLine(void* object, int level, const char* format, va_list arguments)
{
    if (level > AV_LOG_VERBOSE || (level > AV_LOG_WARNING && !Log::isDebugEnabled()))
        return;
    // A line may come in pieces; each thread keeps its own.
    thread_local std::string pending;
    thread_local int printPrefix = 1;
    char piece[1024];
    av_log_format_line2(object, level, format, arguments, piece, sizeof piece, &printPrefix);
    pending += piece;
    if (!pending.ends_with('\n'))
        return;
    pending.pop_back();
    if (!pending.empty()) {
        if (level <= AV_LOG_WARNING)
            ffmpegLog.error("{}", pending);
        else
            ffmpegLog.debug("{}", pending);
    }
    pending.clear();
}

}  // namespace

void routeFfmpegLog()
{
    av_log_set_callback(logLine);
}
