#include "Thumbnails/ThumbnailGenerator.h"

#include "Platform/Media/MediaReader.h"
#include "Thumbnails/StillImageFile.h"
#include "Support/DeferredWork.h"


#include <algorithm>
#include <cmath>

namespace {

constexpr int kThumbnailJpegQuality = 82;
// How far from the time asked the picture may be: a key frame that near is one decode.
constexpr double kToleranceSeconds = 0.5;

bool writePoster(const std::filesystem::path& from, double atSecond, QSize targetSize,
                 const std::filesystem::path& into)
{
    std::error_code ignored;
    if (!std::filesystem::exists(from, ignored))
        return false;
    auto reader = MediaReader::open(from);
    if (!reader || !(*reader)->videoTrack())
        return false;

    double seconds = atSecond >= 0 ? atSecond : 0;   // also turns NaN into 0
    if (const auto duration = (*reader)->duration(); duration && std::isfinite(duration->seconds())
        && duration->seconds() > 0)
        seconds = std::min(seconds, std::max(duration->seconds() - 0.05, 0.0));

    const QSize size = fittedSize((*reader)->videoTrack()->uprightSize(), targetSize);
    // One decoder thread: more would decode a frame each before the first after the seek.
    if (!(*reader)->setVideoOutput({size, FrameOrientation::upright, 1}))
        return false;
    DeferredWork::pauseWhileHeld();   // a recording that began meanwhile goes first
    auto frame = (*reader)->videoFrameNear(MediaTimestamp::fromSeconds(seconds), MediaTimestamp::fromSeconds(kToleranceSeconds));
    if (!frame || !*frame)
        return false;

    std::error_code created;
    std::filesystem::create_directories(into.parent_path(), created);
    if (created)
        return false;
    return writeStillImage((*frame)->image, into, "jpeg", kThumbnailJpegQuality);
}

} // namespace

QFuture<bool> ThumbnailGenerator::generate(const std::filesystem::path& from, double atSecond, QSize targetSize,
                                           const std::filesystem::path& into)
{
    return DeferredWork::run([from, atSecond, targetSize, into] { return writePoster(from, atSecond, targetSize, into); });
}
