#pragma once

#include "Capture/InputTracking.h"
#include "Capture/ManualZoomEvent.h"

#include <memory>

class CursorTracker;
class InputEventTap;
class ManualZoomHotkey;
class MouseTracker;

// The input tracking of a recording on this desktop. Preferred: one input tap (X RECORD)
// feeding the mouse tracker, which records both tracks, and the zoom hotkey. When the tap
// cannot run: the pointer sampled at 120 Hz and an empty event track, and no zoom marks.
class InputTrackers : public InputTracking {
public:
    explicit InputTrackers(const TrackingGeometry& geometry);
    ~InputTrackers() override;   // stops; every thread is joined

    void start(std::chrono::nanoseconds clockOrigin) override;
    Counts stop() override;
    Result<void, std::string> writeTracks(const std::filesystem::path& cursorFile,
                                          const std::filesystem::path& eventsFile) override;
    std::vector<ManualZoomEvent> manualZoomEvents() const override;

    // Whether the input tap is recording (false: the fallback arrangement).
    bool usesInputTap() const { return tap_ != nullptr; }

private:
    const TrackingGeometry geometry_;
    std::unique_ptr<MouseTracker> mouseTracker_;
    std::unique_ptr<CursorTracker> cursorTracker_;
    std::unique_ptr<ManualZoomHotkey> hotkey_;
    std::unique_ptr<InputEventTap> tap_;   // last: it goes first, so no event outlives a tracker
};

InputTrackingFactory inputTrackersFactory();
