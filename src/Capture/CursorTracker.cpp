/*
 * Polls the pointer on a thread of its own and appends each position, mapped to source pixels, to
 * a track that the mutex shares with the owner. start() opens the X connection before it launches
 * the thread, so a failure is reported to the caller. stop() raises a flag, wakes and joins the
 * thread, then returns the track, which stays readable until the next start().
 */
#include "Capture/CursorTracker.h"

#include "Capture/TrackerClock.h"
#include "Platform/X11/DesktopState.h"
#include "Support/Log.h"

#include <utility>

using namespace std::chrono;

namespace {
const Log cursorTrackerLog{"CursorTracker"};
}

CursorTracker::CursorTracker(TrackingGeometry geometry, double sampleRate)
    : geometry_(geometry), sampleRate_(sampleRate > 0 ? sampleRate : 120)
{
}

CursorTracker::~CursorTracker() { stop(); }

bool CursorTracker::start(nanoseconds clockOrigin)
{
    if (thread_.joinable())
        return true;
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
        track_ = {};
    }
    auto desktop = DesktopState::open();
    if (!desktop) {
        cursorTrackerLog.error("cannot sample the pointer: {}", desktop.error().message);
        return false;
    }
    thread_ = std::thread([this, clockOrigin, desktop = std::shared_ptr<DesktopState>(std::move(*desktop))] {
        const auto interval = duration_cast<steady_clock::duration>(duration<double>(1.0 / sampleRate_));
        auto tick = steady_clock::now();
        std::unique_lock lock(mutex_);
        bool first = true;
        while (!stopping_) {
            // The X query runs unlocked, so track() and stop() need not wait for it.
            lock.unlock();
            const auto pointer = desktop->pointer();
            // The first sample stands for the start: the track begins where the pointer was.
            const nanoseconds now = std::exchange(first, false) ? clockOrigin : steady_clock::now().time_since_epoch();
            lock.lock();
            if (pointer) {
                const Point p = sourcePixels(geometry_, pointer->x, pointer->y);
                track_.samples.push_back(CursorSample{secondsSince(clockOrigin, now), p.x, p.y, 0});
            }
            tick += interval;
            // At 120 Hz a tick comes every 8.33 ms: after a 20 ms hold-up the next one is at 25
            // ms, still on the original grid.
            while (tick < steady_clock::now())
                tick += interval;
            stopRequested_.wait_until(lock, tick, [this] { return stopping_; });
        }
    });
    return true;
}

CursorTrack CursorTracker::stop()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so the wake-up cannot fall between the thread's check and its wait.
        stopping_ = true;
        stopRequested_.notify_all();
    }
    if (thread_.joinable())
        thread_.join();
    return track();
}

CursorTrack CursorTracker::track() const
{
    std::lock_guard lock(mutex_);
    return track_;
}
