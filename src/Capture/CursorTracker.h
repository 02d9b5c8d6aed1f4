#pragma once

#include "Document/Recording/CursorTrack.h"
#include "Capture/InputTracking.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// Samples the pointer position at a fixed rate on a thread of its own, one sample per
// tick whether or not the pointer moved; a tick missed while the thread was held up is
// skipped, not made up. The fallback when the input tap cannot run.
class CursorTracker {
public:
    CursorTracker(TrackingGeometry geometry, double sampleRate);
    ~CursorTracker();   // stop(): the thread is joined before the tracker goes
    CursorTracker(const CursorTracker&) = delete;
    CursorTracker& operator=(const CursorTracker&) = delete;

    // Empties the track and starts sampling; times count from `clockOrigin` (steady
    // clock). False when the X server cannot be asked for the pointer.
    bool start(std::chrono::nanoseconds clockOrigin);
    // Stops sampling and returns every sample taken.
    CursorTrack stop();
    // A copy of the samples so far.
    CursorTrack track() const;

private:
    const TrackingGeometry geometry_;
    const double sampleRate_;
    std::thread thread_;
    mutable std::mutex mutex_;   // guards the two below
    std::condition_variable stopRequested_;
    bool stopping_ = false;
    CursorTrack track_;
};
