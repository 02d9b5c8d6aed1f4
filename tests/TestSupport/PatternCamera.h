#pragma once

#include "Capture/CameraCapture.h"

#include <QPainter>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

inline std::chrono::nanoseconds steadyNow() { return std::chrono::steady_clock::now().time_since_epoch(); }

// No camera exists on a test machine: a generated pattern stands in, from its own thread.
// Live: a moving bar at 30 frames per second, stamped when drawn. Scripted: the given
// stamps, as fast as they are released. The test waits on what was delivered, never on
// the clock.
class PatternCamera : public CameraDevice {
public:
    PatternCamera(int width, int height) : width_(width), height_(height) {}
    ~PatternCamera() override { stop(); }

    std::vector<std::chrono::nanoseconds> scriptedStamps;
    bool deliversNothing = false;
    // Scripted frames are held back until released; all of them unless set otherwise.
    std::size_t released = std::numeric_limits<std::size_t>::max();

    int width() const override { return width_; }
    int height() const override { return height_; }

    Result<void, CameraError> start(FrameHandler handler) override
    {
        thread_ = std::thread([this, handler = std::move(handler)] {
            const int w = width_ > 0 ? width_ : 320;
            const int h = height_ > 0 ? height_ : 240;
            auto next = std::chrono::steady_clock::now();
            for (std::size_t i = 0; !deliversNothing; ++i) {
                {
                    std::unique_lock lock(mutex_);
                    if (scriptedStamps.empty()) {
                        // Live pacing: a camera delivers at its own rate.
                        changed_.wait_until(lock, next, [&] { return stopping_; });
                        next += std::chrono::milliseconds(33);
                    } else {
                        changed_.wait(lock, [&] { return stopping_ || i < released; });
                    }
                    if (stopping_ || (!scriptedStamps.empty() && i == scriptedStamps.size()))
                        break;
                }
                QImage image(w, h, QImage::Format_RGB32);
                image.fill(Qt::darkBlue);
                QPainter(&image).fillRect(int(i * 8) % w, 0, w / 8, h, Qt::yellow);
                handler(CameraFrame{image, scriptedStamps.empty() ? steadyNow() : scriptedStamps[i]});
                std::lock_guard lock(mutex_);
                ++delivered_;
                changed_.notify_all();
            }
        });
        return {};
    }
    void stop() override
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            changed_.notify_all();
        }
        if (thread_.joinable())
            thread_.join();
    }

    // Lets scripted frames up to `count` go.
    void release(std::size_t count)
    {
        std::lock_guard lock(mutex_);
        released = count;
        changed_.notify_all();
    }
    std::size_t delivered()
    {
        std::lock_guard lock(mutex_);
        return delivered_;
    }
    // Waits until `count` frames were handed over (a minute at most: only a failing test waits that long).
    bool waitUntilDelivered(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return delivered_ >= count; });
    }

private:
    int width_;
    int height_;
    std::mutex mutex_;   // guards the three below and `released`
    std::condition_variable changed_;
    bool stopping_ = false;
    std::size_t delivered_ = 0;
    std::thread thread_;
};

inline CameraCapture::DeviceOpener patternCamera(int width, int height, std::function<void(PatternCamera&)> setUp = {})
{
    return [=](const std::string&) -> Result<std::unique_ptr<CameraDevice>, CameraError> {
        auto camera = std::make_unique<PatternCamera>(width, height);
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
