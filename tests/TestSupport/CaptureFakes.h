#pragma once

#include "Capture/CaptureStream.h"
#include "Capture/InputTracking.h"

#include <QCoreApplication>
#include <QFuture>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <thread>

// Fakes at the engine's two seams (the stream and the input tracking), and a way to wait
// for the engine's futures on a running event loop.

inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "test_capture";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

template <class T>
T waitFor(QFuture<T> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();   // deliver what the completion queued
    return future.result();
}

inline void runEventsFor(std::chrono::milliseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Runs the event loop until `done` holds; false when it still does not after `limit`,
// which only bounds a test that fails.
inline bool runEventsUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Records what the engine asked of it; writes its counts as the two track files.
struct TrackingLog {
    std::mutex mutex;
    std::optional<std::chrono::nanoseconds> origin;
    int starts = 0;
    int stops = 0;
    int writes = 0;
    bool failWrites = false;
    bool byMouseTracker = false;   // what stop() says recorded the tracks
    std::string eventsJson = "{\"events\":[]}";   // the event track written
};

class FakeTracking : public InputTracking {
public:
    explicit FakeTracking(std::shared_ptr<TrackingLog> log) : log_(std::move(log)) {}
    void start(std::chrono::nanoseconds clockOrigin) override
    {
        std::lock_guard lock(log_->mutex);
        log_->origin = clockOrigin;
        ++log_->starts;
    }
    Counts stop() override
    {
        std::lock_guard lock(log_->mutex);
        ++log_->stops;
        return {3, 2, log_->byMouseTracker};
    }
    Result<void, std::string> writeTracks(const std::filesystem::path& cursorFile,
                                          const std::filesystem::path& eventsFile) override
    {
        std::lock_guard lock(log_->mutex);
        if (log_->failWrites)
            return fail(std::string("disk full"));
        ++log_->writes;
        std::ofstream(cursorFile) << "{\"samples\":[]}";
        std::ofstream(eventsFile) << log_->eventsJson;
        return {};
    }

private:
    std::shared_ptr<TrackingLog> log_;
};

inline InputTrackingFactory fakeTracking(std::shared_ptr<TrackingLog> log)
{
    return [log](const TrackingGeometry&) { return std::make_unique<FakeTracking>(log); };
}

// A stream of solid frames at 60 per second from its own thread. It can refuse to start,
// or stop on its own with an error after a number of frames.
struct FakeStreamPlan {
    std::optional<std::string> startError;
    std::optional<std::chrono::milliseconds> failAfter;
    std::string runtimeError = "the window was closed";
    std::chrono::nanoseconds firstFrameTime{};   // the first frame's stamp; zero: the time it is made
    bool noisyFrames = false;
    std::uint64_t skippedFrames = 0;   // what the stream reports as skipped ticks
    std::atomic<int> streamsMade{0};
    std::atomic<int> startsCalled{0};
};

class FakeStream : public CaptureStream {
public:
    FakeStream(const StreamConfiguration& configuration, SampleSink& sink, FakeStreamPlan& plan)
        : configuration_(configuration), sink_(sink), plan_(plan)
    {
    }
    ~FakeStream() override { stopCapture(); }

    Result<void, std::string> startCapture() override
    {
        ++plan_.startsCalled;
        if (plan_.startError)
            return fail(*plan_.startError);
        deliver(0, plan_.firstFrameTime.count() ? plan_.firstFrameTime : now());
        thread_ = std::thread([this, started = std::chrono::steady_clock::now()] {
            for (int frame = 1; !stopping_; ++frame) {
                std::this_thread::sleep_for(std::chrono::microseconds(16667));
                if (plan_.failAfter && std::chrono::steady_clock::now() - started >= *plan_.failAfter) {
                    sink_.didStopWithError(plan_.runtimeError);
                    return;
                }
                deliver(frame, now());
            }
        });
        return {};
    }
    void stopCapture() override
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    std::uint64_t skippedFrames() const override { return plan_.skippedFrames; }

private:
    static std::chrono::nanoseconds now() { return std::chrono::steady_clock::now().time_since_epoch(); }
    void deliver(int frame, std::chrono::nanoseconds at)
    {
        CaptureSample sample;
        sample.type = SampleType::screen;
        sample.presentationTime = at;
        sample.image = QImage(configuration_.target.frameWidth, configuration_.target.frameHeight, QImage::Format_RGB32);
        if (plan_.noisyFrames) {
            std::uint32_t seed = static_cast<std::uint32_t>(frame) * 2654435761u + 1;
            for (int y = 0; y < sample.image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(sample.image.scanLine(y));
                for (int x = 0; x < sample.image.width(); ++x)
                    line[x] = (seed = seed * 1664525u + 1013904223u) | 0xff000000u;
            }
        } else {
            sample.image.fill(QColor::fromHsv((frame * 7) % 360, 200, 200));
        }
        sink_.didOutputSample(std::move(sample));
    }

    StreamConfiguration configuration_;
    SampleSink& sink_;
    FakeStreamPlan& plan_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

inline CaptureStreamFactory fakeStreams(FakeStreamPlan& plan)
{
    return [&plan](const StreamConfiguration& configuration, SampleSink& sink) -> std::unique_ptr<CaptureStream> {
        ++plan.streamsMade;
        return std::make_unique<FakeStream>(configuration, sink, plan);
    };
}

// What the engine asked of the sound it opens apart from the stream, and a way to play
// samples into the newest one. Each sound can fail to open, or stop on its own while it opens.
struct FakeSoundLog {
    std::mutex mutex;
    std::vector<StreamConfiguration> opened;   // one per sound started, in order
    int made = 0;
    int stops = 0;
    std::optional<std::string> openError;
    std::optional<std::string> stopsWith;
    SampleSink* sink = nullptr;   // the newest sound's, while it runs

    int openedCount()
    {
        std::lock_guard lock(mutex);
        return static_cast<int>(opened.size());
    }
    int stopCount()
    {
        std::lock_guard lock(mutex);
        return stops;
    }
    bool running()
    {
        std::lock_guard lock(mutex);
        return sink != nullptr;
    }
    // Hands `sample` to the newest sound's sink; false when no sound runs.
    bool play(CaptureSample sample)
    {
        std::lock_guard lock(mutex);
        if (!sink)
            return false;
        sink->didOutputSample(std::move(sample));
        return true;
    }
};

class FakeSound final : public CaptureSound {
public:
    explicit FakeSound(std::shared_ptr<FakeSoundLog> log) : log_(std::move(log)) {}
    ~FakeSound() override { stop(); }
    Result<void, std::string> start(const StreamConfiguration& configuration, SampleSink& sink) override
    {
        std::lock_guard lock(log_->mutex);
        log_->opened.push_back(configuration);
        if (log_->openError)
            return fail(*log_->openError);
        if (log_->stopsWith)
            sink.didStopWithError(*log_->stopsWith);
        sink_ = &sink;
        log_->sink = &sink;
        return {};
    }
    void stop() override
    {
        std::lock_guard lock(log_->mutex);
        if (!sink_)
            return;
        ++log_->stops;
        if (log_->sink == sink_)
            log_->sink = nullptr;
        sink_ = nullptr;
    }

private:
    std::shared_ptr<FakeSoundLog> log_;
    SampleSink* sink_ = nullptr;
};

inline CaptureSoundFactory fakeSounds(std::shared_ptr<FakeSoundLog> log)
{
    return [log]() -> std::unique_ptr<CaptureSound> {
        {
            std::lock_guard lock(log->mutex);
            ++log->made;
        }
        return std::make_unique<FakeSound>(log);
    };
}

// Holds the streams' start on the engine's worker until the test opens it, and counts the
// stops the engine asks of its streams.
struct StartGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    int waiting = 0;
    std::atomic<int> stops{0};

    void close()
    {
        std::lock_guard lock(mutex);
        open = false;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    int waitingCount()
    {
        std::lock_guard lock(mutex);
        return waiting;
    }
};

class GatedStream final : public CaptureStream {
public:
    GatedStream(std::unique_ptr<CaptureStream> inner, StartGate& gate) : inner_(std::move(inner)), gate_(gate) {}

    Result<void, std::string> startCapture() override
    {
        {
            std::unique_lock lock(gate_.mutex);
            ++gate_.waiting;
            gate_.changed.wait(lock, [this] { return gate_.open; });
        }
        return inner_->startCapture();
    }
    void stopCapture() override
    {
        ++gate_.stops;
        inner_->stopCapture();
    }

private:
    std::unique_ptr<CaptureStream> inner_;
    StartGate& gate_;
};
