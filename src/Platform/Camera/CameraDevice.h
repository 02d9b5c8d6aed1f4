#pragma once

#include "Support/Result.h"

#include <QImage>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One camera picture: 32-bit BGRA (QImage::Format_RGB32) and the steady-clock moment at
// which it was taken.
struct CameraFrame {
    QImage image;
    std::chrono::nanoseconds time{};
};

struct CameraError {
    enum class Code { noCamera, cannotOpen, failed };
    Code code = Code::failed;
    std::string message;   // what the device or the library said
};

// A camera that delivers frames on a thread of its own. A frame that comes while the
// previous one is still being handled is not queued: the camera drops it.
class CameraDevice {
public:
    using FrameHandler = std::function<void(CameraFrame frame)>;

    virtual ~CameraDevice() = default;
    // The size of the active format; 0 when the device reports none.
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Frames arrive on the device's thread from start() until stop() returns, never after.
    virtual Result<void, CameraError> start(FrameHandler handler) = 0;
    virtual void stop() = 0;
};

// The video capture devices present, as device paths ("/dev/video0"), in name order.
std::vector<std::string> videoDevicePaths();

// Opens a V4L2 camera in its current format. `deviceUniqueID` is a device path; empty
// means the first capture device. noCamera: no such device; cannotOpen: it is there but
// cannot be opened (no permission, in use, not a camera).
Result<std::unique_ptr<CameraDevice>, CameraError> openV4L2Camera(const std::string& deviceUniqueID);
