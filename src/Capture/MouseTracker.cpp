/*
 * Sorts input events into two lists: motion becomes cursor samples, buttons and keys become
 * entries of the event track. handle() does the work under the lock, giving each event a time from
 * the origin and a position in source pixels. The origin is also the on switch, set by start() and
 * cleared by stop(). The lists survive stop(), so tracks() can still be read until the next
 * start().
 */
#include "Capture/MouseTracker.h"

#include "Capture/TrackerClock.h"
#include "Platform/X11/InputEventTap.h"

#include <algorithm>

namespace {

// X buttons 8 and up are the extra buttons, numbered from 3 in the track.
constexpr int kFirstExtraX11Button = 8;
constexpr int kFirstExtraButtonNumber = 3;

// Gives nothing for a button number below 1, and the caller then records no event.
std::optional<InputEvent> buttonPress(const TapEvent& event, ProjectTime t, Point p)
{
    switch (event.button) {
    case 1:
        return InputEvent::LeftMouseDown{t, p.x, p.y};
    case 2:
        return InputEvent::OtherMouseDown{t, p.x, p.y, 2};
    case 3:
        return InputEvent::RightMouseDown{t, p.x, p.y};
    // X reports a wheel step as a button press; one press becomes one scroll of a single line,
    // with the horizontal amount before the vertical.
    case 4:
        return InputEvent::Scroll{t, p.x, p.y, 0, 1};
    case 5:
        return InputEvent::Scroll{t, p.x, p.y, 0, -1};
    case 6:
        return InputEvent::Scroll{t, p.x, p.y, 1, 0};
    case 7:
        return InputEvent::Scroll{t, p.x, p.y, -1, 0};
    default:
        if (event.button < kFirstExtraX11Button)
            return std::nullopt;
        // Button 8 becomes 8 - 8 + 3 = 3 and button 9 becomes 4, following on from the middle
        // button's 2.
        return InputEvent::OtherMouseDown{t, p.x, p.y, event.button - kFirstExtraX11Button + kFirstExtraButtonNumber};
    }
}

}   // namespace

MouseTracker::MouseTracker(TrackingGeometry geometry, bool captureKeystrokes)
    : geometry_(geometry), captureKeystrokes_(captureKeystrokes)
{
}

void MouseTracker::start(std::chrono::nanoseconds clockOrigin)
{
    std::lock_guard lock(mutex_);
    origin_ = clockOrigin;
    tracks_ = {};
}

void MouseTracker::handle(const TapEvent& event)
{
    std::lock_guard lock(mutex_);
    if (!origin_)
        return;
    // An event the server took a moment before the start belongs to the start.
    const ProjectTime t{std::max(0.0, secondsSince(*origin_, event.time).seconds)};
    const Point p = sourcePixels(geometry_, event.rootX, event.rootY);
    std::optional<InputEvent> recorded;
    switch (event.kind) {
    case TapEvent::Kind::motion:
        tracks_.cursor.samples.push_back(CursorSample{t, p.x, p.y, 0});
        return;
    case TapEvent::Kind::buttonPress:
        recorded = buttonPress(event, t, p);
        break;
    case TapEvent::Kind::buttonRelease:
        // A wheel step is already complete with its press, so its release must add nothing. Left
        // and right are the buttons whose release is kept.
        if (event.button == 1)
            recorded = InputEvent::LeftMouseUp{t, p.x, p.y};
        else if (event.button == 3)
            recorded = InputEvent::RightMouseUp{t, p.x, p.y};
        break;
    case TapEvent::Kind::keyPress:
        if (captureKeystrokes_ && event.keyCode >= 0) {
            // The characters are filtered here too, whatever the source passed on. A key that
            // fails the test is still recorded with its code and modifiers, but with empty text.
            const bool keeps = keepsKeystrokeCharacters(event.keyCode, event.modifiers);
            recorded = InputEvent::KeyDown{t, event.keyCode, keeps ? event.characters : std::string(), event.modifiers};
        }
        break;
    case TapEvent::Kind::keyRelease:
        if (captureKeystrokes_ && event.keyCode >= 0)
            recorded = InputEvent::KeyUp{t, event.keyCode};
        break;
    }
    if (recorded)
        tracks_.events.events.push_back(std::move(*recorded));
}

MouseTracker::Tracks MouseTracker::stop()
{
    std::lock_guard lock(mutex_);
    // Later events find no origin and are dropped, while the lists stay in place.
    origin_.reset();
    return tracks_;
}

MouseTracker::Tracks MouseTracker::tracks() const
{
    std::lock_guard lock(mutex_);
    return tracks_;
}
