/*
 * Connects one event handler to the mouse tracker and the zoom hotkey, and chooses what feeds it:
 * the input tap, or else an event monitor with a separate thread polling the pointer. start()
 * readies the trackers before any source runs, and stop() silences the sources before the
 * trackers. The recorded data stays in the trackers, where counts() and writeTracks() copy it out,
 * during the recording or after it.
 */
#include "Capture/InputTrackers.h"

#include "Capture/CursorTracker.h"
#include "Capture/ManualZoomHotkey.h"
#include "Capture/MouseTracker.h"
#include "Capture/TrackerClock.h"
#include "Platform/X11/InputEventMonitor.h"
#include "Platform/X11/DesktopState.h"
#include "Platform/X11/InputEventTap.h"
#include "Platform/X11/OwnWindows.h"
#include "Support/Log.h"

namespace {

// The choice of trackers has always been logged as the engine's.
const Log inputTrackersLog{"CaptureEngine"};
constexpr double kCursorSampleRate = 120;

}   // namespace

InputTrackers::InputTrackers(const TrackingGeometry& geometry, bool mayUseInputTap)
    : geometry_(geometry), mayUseInputTap_(mayUseInputTap)
{
}

InputTrackers::~InputTrackers() { stop(); }

void InputTrackers::start(std::chrono::nanoseconds clockOrigin)
{
    mouseTracker_ = std::make_unique<MouseTracker>(geometry_, true);
    hotkey_ = std::make_unique<ManualZoomHotkey>(geometry_, activeWindowIsThisProcess());
    // Both need their origin before a source runs, since they drop events that arrive without one.
    mouseTracker_->start(clockOrigin);
    hotkey_->start(clockOrigin);
    // The cursor track begins where the pointer stands at the start, not where it first moves.
    if (auto desktop = DesktopState::open()) {
        if (auto pointer = (*desktop)->pointer()) {
            TapEvent first;
            first.rootX = pointer->x;
            first.rootY = pointer->y;
            first.time = clockOrigin;
            mouseTracker_->handle(first);
        }
    }
    // Clicks and keys on the recorder's own windows (its panel's Stop) are not the user's
    // work being recorded. Asked on the thread that delivers the events.
    std::shared_ptr<OwnWindowProbe> ownWindows;
    if (auto probe = OwnWindowProbe::open())
        ownWindows = std::move(*probe);
    else
        inputTrackersLog.error("input on our own windows cannot be told apart: {}", probe.error().message);
    // The handler holds plain pointers to the trackers, so no source may deliver after they are
    // destroyed. The window probe is shared instead and lives as long as a copy of the handler
    // does.
    const InputEventTap::Handler dispatch = [mouse = mouseTracker_.get(), hotkey = hotkey_.get(),
                                             ownWindows](const TapEvent& event) {
        // Motion skips the check, so the cursor track has no gap while the pointer crosses our own
        // windows. Without a probe, clicks and keys there are recorded like the others.
        if (ownWindows && event.kind != TapEvent::Kind::motion) {
            const bool key = event.kind == TapEvent::Kind::keyPress || event.kind == TapEvent::Kind::keyRelease;
            // A key goes to the window with the focus, a click to the one under the pointer, so
            // each kind asks its own question.
            if (key ? ownWindows->focusIsInOwnWindow() : ownWindows->pointerIsOnOwnWindow()) {
                // The hotkey still gets the event, as it decides by itself whether one of our
                // windows is active; the event track does not.
                hotkey->handle(event);
                return;
            }
        }
        mouse->handle(event);
        hotkey->handle(event);
    };
    // Plain typing keeps no characters; nor does any key while a prompt holds the keyboard.
    const InputEventTap::CharacterFilter keepsCharacters = [](int keyCode, int modifiers) {
        return keepsKeystrokeCharacters(keyCode, modifiers);
    };

    if (mayUseInputTap_ && InputEventTap::isAvailable()) {
        auto tap = InputEventTap::start(dispatch, keepsCharacters);
        if (tap) {
            // A tap that is set also marks the arrangement in use: usesInputTap() and counts()
            // read it. Returning here leaves the cursor tracker unset, so the mouse tracker's own
            // samples count.
            tap_ = std::move(*tap);
            inputTrackersLog.info("MouseTracker (X RECORD input tap) started successfully");
            return;
        }
        inputTrackersLog.info("MouseTracker failed, falling back to CursorTracker + EventMonitor");
        inputTrackersLog.error("input tap: {}", tap.error().message);
    } else {
        inputTrackersLog.info("Using CursorTracker + EventMonitor (no accessibility)");
    }
    // From here on the polled samples are the cursor track; the mouse tracker still supplies the
    // events.
    cursorTracker_ = std::make_unique<CursorTracker>(geometry_, kCursorSampleRate);
    cursorTracker_->start(clockOrigin);
    if (auto monitor = InputEventMonitor::start(dispatch, keepsCharacters))
        monitor_ = std::move(*monitor);
    else
        inputTrackersLog.error("event monitor: {}", monitor.error().message);
}

InputTracking::Counts InputTrackers::stop()
{
    // Sources first, so that the final counts are taken when no more input is on its way. Each
    // part is checked because stop() also runs from the destructor, perhaps without a start().
    if (tap_)
        tap_->stop();
    if (monitor_)
        monitor_->stop();
    if (mouseTracker_)
        mouseTracker_->stop();
    if (cursorTracker_)
        cursorTracker_->stop();
    if (hotkey_)
        hotkey_->stop();
    return counts();   // everything recorded, now that nothing records any more
}

InputTracking::Counts InputTrackers::counts() const
{
    Counts counts;
    if (mouseTracker_) {
        const MouseTracker::Tracks tracks = mouseTracker_->tracks();
        counts = {tracks.cursor.samples.size(), tracks.events.events.size(), tap_ != nullptr};
    }
    // Replaces the mouse tracker's count rather than adding to it, matching the samples
    // writeTracks() would write.
    if (cursorTracker_)
        counts.cursorSamples = cursorTracker_->track().samples.size();
    return counts;
}

Result<void, std::string> InputTrackers::writeTracks(const std::filesystem::path& cursorFile,
                                                     const std::filesystem::path& eventsFile)
{
    MouseTracker::Tracks tracks;
    if (mouseTracker_)
        tracks = mouseTracker_->tracks();
    // Replaces the whole list, including the opening position that start() gave the mouse tracker,
    // so the start is not written twice.
    if (cursorTracker_)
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
