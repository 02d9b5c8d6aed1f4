/*
 * Steps through a camera recording in file order and keeps the latest picture that is due. load()
 * decides whether there is a camera to show and opens the reader; frame() then reads ahead until a
 * frame lies after the requested time, parks that one in `pending_` and returns the one before it.
 */
#include "Playback/CameraFrameSource.h"

#include "Document/CameraSwitch.h"
#include "Document/Clip.h"
#include "Playback/ExportSource.h"
#include "Support/Log.h"

#include <filesystem>

namespace {

const Log cameraFrameSourceLog{"Exporter"};

// a later than b, compared exactly across time scales.
bool isLater(MediaTimestamp a, MediaTimestamp b)
{
    // Cross-multiplied in 128 bits, so no rounding or 64-bit overflow: 100/600 against 5/30
    // compares 3000 with 3000, not later.
    return static_cast<__int128>(a.ticks) * b.ticksPerSecond > static_cast<__int128>(b.ticks) * a.ticksPerSecond;
}

}   // namespace

Result<std::unique_ptr<CameraFrameSource>, ExporterError> CameraFrameSource::load(const Clip& clip,
                                                                                  const ExportSource& source)
{
    if (!mayShowCamera(clip))
        return nullptr;
    const std::optional<std::filesystem::path> cameraFile = source.mediaPath(clip.sourceCameraPath);
    // With an error code the check does not throw; a path that cannot be examined counts as
    // missing.
    std::error_code error;
    if (!cameraFile || !std::filesystem::exists(*cameraFile, error))
        return nullptr;
    Result<std::unique_ptr<MediaReader>, MediaError> reader = MediaReader::open(*cameraFile);
    if (!reader)
        return fail(ExporterError::readerFailed(reader.error().description()));
    if (!(*reader)->videoTrack())
        return nullptr;
    return std::unique_ptr<CameraFrameSource>(new CameraFrameSource(std::move(*reader)));
}

std::optional<Image> CameraFrameSource::frame(MediaTimestamp time)
{
    while (!exhausted_) {
        std::optional<VideoFrame> next = std::move(pending_);
        // A moved-from optional still holds a value, so it must be emptied explicitly.
        pending_.reset();
        if (!next) {
            Result<std::optional<VideoFrame>, MediaError> read = reader_->readVideoFrame();
            if (!read)
                cameraFrameSourceLog.error("camera recording stopped: {}", read.error().description());
            if (!read || !*read) {
                exhausted_ = true;
                break;
            }
            next = std::move(**read);
        }
        if (isLater(next->time, time)) {
            pending_ = std::move(next);
            break;
        }
        // A frame without a picture is passed over and the previous picture stays.
        if (!next->image.isNull())
            lastFrame_ = Image(std::move(next->image));
    }
    return lastFrame_;
}
