#pragma once

#include "Capture/InputTracking.h"
#include "Document/Recording/ManualZoomEvent.h"

#include <memory>

class CursorTracker;
class InputEventMonitor;
class InputEventTap;
class ManualZoomHotkey;
class MouseTracker;

// The input tracking of a recording on this desktop. Preferred: one input tap (X RECORD)
// feeding the mouse tracker, which records both tracks, and the zoom hotkey. When the tap
// cannot run: the pointer sampled at 120 Hz for the cursor track, and an event monitor
// (XInput 2 raw events) feeding the event track and the hotkey.
class InputTrackers : public InputTracking {
public:
    // `mayUseInputTap` false takes the fallback arrangement even where a tap could run.
    explicit InputTrackers(const TrackingGeometry& geometry, bool mayUseInputTap = true);
    ~InputTrackers() override;   // stops; every thread is joined

    void start(std::chrono::nanoseconds clockOrigin) override;
    Counts stop() override;
    Result<void, std::string> writeTracks(const std::filesystem::path& cursorFile,
                                          const std::filesystem::path& eventsFile) override;
    std::vector<ManualZoomEvent> manualZoomEvents() const override;

    // Whether the input tap is recording (false: the fallback arrangement).
    bool usesInputTap() const { return tap_ != nullptr; }
    // What has been recorded so far; input reaches the trackers on their own threads.
    Counts counts() const;

private:
    const TrackingGeometry geometry_;
    const bool mayUseInputTap_;
    std::unique_ptr<MouseTracker> mouseTracker_;
    std::unique_ptr<CursorTracker> cursorTracker_;
    std::unique_ptr<ManualZoomHotkey> hotkey_;
    // Last: they go first, so no event outlives a tracker.
    std::unique_ptr<InputEventMonitor> monitor_;
    std::unique_ptr<InputEventTap> tap_;
};

InputTrackingFactory inputTrackersFactory();
