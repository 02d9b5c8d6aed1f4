#pragma once

#include "Document/Recording/ManualZoomEvent.h"
#include "Math/Geometry.h"
#include "Support/Result.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The part of a recording that follows the cursor and the input events and writes the
// cursor track and the event track. The engine drives it on the main thread.
class InputTracking {
public:
    struct Counts {
        std::size_t cursorSamples = 0;
        std::size_t events = 0;
        bool byMouseTracker = false;   // one mouse tracker (the input tap) recorded both tracks
    };

    virtual ~InputTracking() = default;
    // Starts following. Every time recorded is seconds since `clockOrigin` (steady clock):
    // the movie's first frame, so the tracks and the movie share one time line.
    virtual void start(std::chrono::nanoseconds clockOrigin) = 0;
    // Stops following; what was recorded stays available to writeTracks().
    virtual Counts stop() = 0;
    // Writes everything recorded so far to both files, each replaced whole (never a torn
    // file). Called every few seconds while recording and once after stop().
    virtual Result<void, std::string> writeTracks(const std::filesystem::path& cursorFile,
                                                  const std::filesystem::path& eventsFile) = 0;
    // The zoom marks dropped with the hotkey, in order; tracking without a hotkey has none.
    virtual std::vector<ManualZoomEvent> manualZoomEvents() const { return {}; }
};

// What the tracking maps from: the source's frame in root-window pixels and the size of the recording.
struct TrackingGeometry {
    Rect sourceFrameInGlobal;
    Size sourceSize;
};

using InputTrackingFactory = std::function<std::unique_ptr<InputTracking>(const TrackingGeometry& geometry)>;
