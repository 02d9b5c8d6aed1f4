#include "Platform/Media/FfmpegHandles.h"

#include "Support/Log.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstring>
#include <string>

namespace {

const Log ffmpegLog{"FFmpeg"};

// A GIF frame's own palette repeats a colour whenever two of its boxes average to the
// same one, and the palette maker warns of each such colour, frame after frame: a few
// thousand lines for a short GIF of a gradient, none of them a fault.
bool isPaletteNotice(void* object, int level)
{
    if (level != AV_LOG_WARNING || !object)
        return false;
    const AVClass* type = *static_cast<AVClass**>(object);
    if (!type || type->category != AV_CLASS_CATEGORY_FILTER || std::strcmp(type->class_name, "AVFilter") != 0)
        return false;
    const AVFilter* filter = static_cast<AVFilterContext*>(object)->filter;
    return filter && std::strcmp(filter->name, "palettegen") == 0;
}

// FFmpeg's libraries write through here instead of straight to stderr. Warnings and
// errors go to the default log; what they say at the info level and below (an encoder's
// statistics at its end, stream details) and the palette maker's notices only to the
// debug log.
void logLine(void* object, int level, const char* format, va_list arguments)
{
    if (isPaletteNotice(object, level))
        level = AV_LOG_INFO;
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
