#pragma once

#include "Capture/InputTracking.h"
#include "Document/Recording/ManualZoomEvent.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

struct TapEvent;

// Super-Shift-Z pressed in another application drops a zoom mark: the time and the pointer
// position in source pixels. Alt or Control held as well still count; the same keys while
// one of our own windows is active drop nothing. It listens on the recording's input tap.
//
// Threads: handle() runs on the tap's thread, the rest on the owner's; the marks are
// guarded by one lock.
class ManualZoomHotkey {
public:
    // True while one of this application's windows is the active window.
    using OwnWindowCheck = std::function<bool()>;

    ManualZoomHotkey(TrackingGeometry geometry, OwnWindowCheck ownWindowIsActive);

    // Clears earlier marks; times count from `clockOrigin` (steady clock).
    void start(std::chrono::nanoseconds clockOrigin);
    void handle(const TapEvent& event);
    // Stops listening and returns the marks in the order they were dropped.
    std::vector<ManualZoomEvent> stop();
    std::vector<ManualZoomEvent> events() const;

private:
    const TrackingGeometry geometry_;
    const OwnWindowCheck ownWindowIsActive_;
    mutable std::mutex mutex_;   // guards the two below
    std::optional<std::chrono::nanoseconds> origin_;
    std::vector<ManualZoomEvent> events_;
};

// Whether the window manager's active window belongs to this process (by its _NET_WM_PID).
// The returned check keeps an X connection of its own; call it from one thread only.
ManualZoomHotkey::OwnWindowCheck activeWindowIsThisProcess();
