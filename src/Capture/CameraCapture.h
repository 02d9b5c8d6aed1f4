#pragma once

#include "Platform/Camera/CameraDevice.h"
#include "Support/Result.h"

#include <QImage>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class MovieWriter;

// Films the user with a camera for one recording: keeps the latest picture and writes
// every frame into the camera movie, a QuickTime movie of H.264 at the camera's size
// (1280 x 720 when it reports none) and 6 Mbit/s.
//
// The movie shares the screen movie's clock: alignTo() gives it the screen movie's start,
// so a moment of the one is the same moment of the other. Until then the last frames
// wait for it. The movie's first frame stands at that start; other frames taken before
// it are not in the movie.
//
// Threads: frames arrive on the camera's thread; the rest belongs to the owner's thread.
class CameraCapture {
public:
    using DeviceOpener = std::function<Result<std::unique_ptr<CameraDevice>, CameraError>(const std::string& deviceUniqueID)>;

    explicit CameraCapture(DeviceOpener openDevice = openV4L2Camera);
    ~CameraCapture();   // stop()
    CameraCapture(const CameraCapture&) = delete;
    CameraCapture& operator=(const CameraCapture&) = delete;

    // Starts the camera (an empty ID: the default camera) and, with `recordingTo`, its
    // movie there, replacing any file. False when there is no camera; an error when the
    // camera is there but cannot be started. A movie that cannot be made is logged and
    // the live frames still flow.
    Result<bool, CameraError> start(const std::string& deviceUniqueID,
                                    const std::optional<std::filesystem::path>& recordingTo);
    // The screen movie's time zero on the steady clock. Once only.
    void alignTo(std::chrono::nanoseconds screenMovieOrigin);
    // Stops the camera and finishes the movie. A movie without a single frame (or one the
    // writer could not finish) is removed and reported: the result is then empty, as is
    // recordingPath(). Otherwise the camera movie.
    std::optional<std::filesystem::path> stop();

    std::optional<QImage> currentFrame() const;
    std::optional<std::filesystem::path> recordingPath() const;

private:
    void handle(CameraFrame frame);
    void writeAligned(CameraFrame frame);   // writerMutex_ held, origin_ set

    DeviceOpener openDevice_;
    std::unique_ptr<CameraDevice> device_;

    mutable std::mutex frameMutex_;   // guards latest_
    std::optional<QImage> latest_;

    mutable std::mutex writerMutex_;   // guards everything below
    std::unique_ptr<MovieWriter> writer_;
    std::optional<std::chrono::nanoseconds> origin_;
    std::deque<CameraFrame> waiting_;   // frames before alignTo(), the newest few
    std::optional<CameraFrame> lastBeforeOrigin_;
    bool wroteFirstFrame_ = false;
    std::optional<std::filesystem::path> recordingPath_;
};
