#pragma once

#include "Document/Recording/CursorTrack.h"
#include "Document/Recording/EventTrack.h"
#include "Capture/InputTracking.h"

#include <chrono>
#include <mutex>
#include <optional>

struct TapEvent;

// Records both tracks from the desktop's input tap: a cursor sample for every pointer
// motion (event-driven, no fixed rate), and the clicks, scrolls and keys. Scroll buttons
// 4 to 7 are one line each: up and left positive. Keys outside the stored numbering are
// not recorded.
//
// Threads: handle() runs on the tap's thread, the rest on the owner's; the lists are
// guarded by one lock. Nothing is recorded before start() or after stop().
class MouseTracker {
public:
    struct Tracks {
        CursorTrack cursor;
        EventTrack events;
    };

    MouseTracker(TrackingGeometry geometry, bool captureKeystrokes);

    // Empties both lists; times count from `clockOrigin` (steady clock).
    void start(std::chrono::nanoseconds clockOrigin);
    void handle(const TapEvent& event);
    // Stops recording and returns everything recorded.
    Tracks stop();
    // A copy of what was recorded so far.
    Tracks tracks() const;

private:
    const TrackingGeometry geometry_;
    const bool captureKeystrokes_;
    mutable std::mutex mutex_;   // guards everything below
    std::optional<std::chrono::nanoseconds> origin_;
    Tracks tracks_;
};
