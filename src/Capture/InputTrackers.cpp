#include "Capture/InputTrackers.h"

#include "Capture/CursorTracker.h"
#include "Capture/ManualZoomHotkey.h"
#include "Capture/MouseTracker.h"
#include "Capture/TrackerClock.h"
#include "Platform/X11/InputEventTap.h"
#include "Support/Log.h"

namespace {

// The choice of trackers has always been logged as the engine's.
const Log logger{"CaptureEngine"};
constexpr double kCursorSampleRate = 120;

}   // namespace

InputTrackers::InputTrackers(const TrackingGeometry& geometry) : geometry_(geometry) {}

InputTrackers::~InputTrackers() { stop(); }

void InputTrackers::start(std::chrono::nanoseconds clockOrigin)
{
    mouseTracker_ = std::make_unique<MouseTracker>(geometry_, true);
    hotkey_ = std::make_unique<ManualZoomHotkey>(geometry_, activeWindowIsThisProcess());
    mouseTracker_->start(clockOrigin);
    hotkey_->start(clockOrigin);
    auto tap = InputEventTap::start(
        [mouse = mouseTracker_.get(), hotkey = hotkey_.get()](const TapEvent& event) {
            mouse->handle(event);
            hotkey->handle(event);
        },
        [](int keyCode, int modifiers) { return keepsKeystrokeCharacters(keyCode, modifiers); });
    if (tap) {
        tap_ = std::move(*tap);
        logger.info("MouseTracker (CGEventTap) started successfully");
        return;
    }
    logger.info("MouseTracker failed, falling back to CursorTracker + EventMonitor");
    logger.error("input tap: {}", tap.error().message);
    mouseTracker_.reset();
    hotkey_->stop();
    cursorTracker_ = std::make_unique<CursorTracker>(geometry_, kCursorSampleRate);
    cursorTracker_->start(clockOrigin);
}

InputTracking::Counts InputTrackers::stop()
{
    if (tap_)
        tap_->stop();
    Counts counts;
    if (mouseTracker_) {
        const MouseTracker::Tracks tracks = mouseTracker_->stop();
        counts = {tracks.cursor.samples.size(), tracks.events.events.size()};
    }
    if (cursorTracker_)
        counts.cursorSamples = cursorTracker_->stop().samples.size();
    if (hotkey_)
        hotkey_->stop();
    return counts;
}

Result<void, std::string> InputTrackers::writeTracks(const std::filesystem::path& cursorFile,
                                                     const std::filesystem::path& eventsFile)
{
    MouseTracker::Tracks tracks;
    if (mouseTracker_)
        tracks = mouseTracker_->tracks();
    else if (cursorTracker_)
        tracks.cursor = cursorTracker_->track();
    // The events file is written only after the cursor file made it.
    if (auto written = tracks.cursor.writeAtomically(cursorFile); !written)
        return fail(written.error().message());
    if (auto written = tracks.events.writeAtomically(eventsFile); !written)
        return fail(written.error().message());
    return {};
}

std::vector<ManualZoomEvent> InputTrackers::manualZoomEvents() const
{
    return hotkey_ ? hotkey_->events() : std::vector<ManualZoomEvent>{};
}

InputTrackingFactory inputTrackersFactory()
{
    return [](const TrackingGeometry& geometry) { return std::make_unique<InputTrackers>(geometry); };
}
