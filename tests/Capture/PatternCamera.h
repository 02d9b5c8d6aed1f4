/*
 * Stands in for a camera in capture tests by drawing pictures on a thread of its own and passing
 * them to the handler given at start. The opener functions plug into CameraCapture: one yields a
 * working device, the other an error. A test shapes the device through its public fields before
 * start, because the thread reads them without a lock.
 */
#pragma once

#include "Capture/CameraCapture.h"

#include <QPainter>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

inline std::chrono::nanoseconds steadyNow() { return std::chrono::steady_clock::now().time_since_epoch(); }

// No camera exists on a test machine: a generated pattern stands in, from its own thread.
// Live: a moving bar at 30 frames per second, stamped when drawn. Scripted: the given
// stamps, 15 ms apart.
class PatternCamera : public CameraDevice {
public:
    PatternCamera(int width, int height) : width_(width), height_(height) {}
    ~PatternCamera() override { stop(); }

    std::vector<std::chrono::nanoseconds> scriptedStamps;
    // Needed for a silent camera, since an empty scriptedStamps means live frames, not none.
    bool deliversNothing = false;

    int width() const override { return width_; }
    int height() const override { return height_; }

    Result<void, CameraError> start(FrameHandler handler) override
    {
        thread_ = std::thread([this, handler = std::move(handler)] {
            // A size of zero or less is still reported by width() and height(), while the frames
            // are drawn at 320x240.
            const int w = width_ > 0 ? width_ : 320;
            const int h = height_ > 0 ? height_ : 240;
            for (std::size_t i = 0; !stopping_ && !deliversNothing; ++i) {
                if (!scriptedStamps.empty() && i == scriptedStamps.size())
                    break;
                QImage image(w, h, QImage::Format_RGB32);
                image.fill(Qt::darkBlue);
                // The bar moves 8 pixels a frame; at width 320 it is 40 wide and frame 40 starts
                // again at 0.
                QPainter(&image).fillRect(int(i * 8) % w, 0, w / 8, h, Qt::yellow);
                handler(CameraFrame{image, scriptedStamps.empty() ? steadyNow() : scriptedStamps[i]});
                std::this_thread::sleep_for(std::chrono::milliseconds(scriptedStamps.empty() ? 33 : 15));
            }
            // After the last scripted frame the device stays open but silent until stop().
            while (!stopping_)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        return {};
    }
    void stop() override
    {
        // The flag must be set before the join, or the thread would never end. The handler must
        // not call this, as a thread cannot join itself.
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    int width_;
    int height_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

inline CameraCapture::DeviceOpener patternCamera(int width, int height, std::function<void(PatternCamera&)> setUp = {})
{
    return [=](const std::string&) -> Result<std::unique_ptr<CameraDevice>, CameraError> {
        auto camera = std::make_unique<PatternCamera>(width, height);
        // Runs before the device is handed over, so its settings are in place when start()
        // launches the thread.
        if (setUp)
            setUp(*camera);
        return std::unique_ptr<CameraDevice>(std::move(camera));
    };
}

inline CameraCapture::DeviceOpener failingCamera(CameraError::Code code)
{
    return [=](const std::string&) -> Result<std::unique_ptr<CameraDevice>, CameraError> {
        return fail(CameraError{code, "busy"});
    };
}

