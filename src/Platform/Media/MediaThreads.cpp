#include "Platform/Media/MediaThreads.h"

#include "Support/UsableProcessors.h"

#include <algorithm>

namespace MediaThreads {
namespace {

// libavcodec's ceiling on the threads it picks by itself.
constexpr int kMostFfmpegThreads = 16;

} // namespace

int ffmpeg()
{
    const int processors = usableProcessors();
    return processors > 1 ? std::min(processors + 1, kMostFfmpegThreads) : 1;
}

int x264(int frameHeight)
{
    const int rowsOfBlocks = (std::max(frameHeight, 0) + 15) / 16;
    return std::clamp(usableProcessors() * 3 / 2, 1, std::max(1, rowsOfBlocks / 2));
}

int x265()
{
    return usableProcessors();
}

} // namespace MediaThreads
