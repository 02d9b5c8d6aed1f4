/*
 * Turns a key press from the input source into a zoom mark, stamped with the event's own time and
 * its position in source pixels. The origin doubles as the on switch: start() sets it, stop()
 * clears it, and handle() ignores presses without it. Marks outlast stop() and are cleared by the
 * next start().
 */
#include "Capture/ManualZoomHotkey.h"

#include "Document/Recording/InputEvent.h"
#include "Capture/TrackerClock.h"
#include "Platform/X11/DesktopState.h"
#include "Platform/X11/InputEventTap.h"
#include "Support/Log.h"

#include <unistd.h>

#include <cmath>
#include <memory>

namespace {

const Log manualZoomHotkeyLog{"ManualZoomHotkey"};
constexpr int kZKey = 6;

// A number as the log has always shown it: shortest form, whole numbers with ".0".
std::string decimal(double value)
{
    std::string text = fmt::format("{}", value);
    // 12 becomes "12.0"; 12.5, 1e+20 and non-finite values stay as they are.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

}   // namespace

ManualZoomHotkey::ManualZoomHotkey(TrackingGeometry geometry, OwnWindowCheck ownWindowIsActive)
    : geometry_(geometry), ownWindowIsActive_(std::move(ownWindowIsActive))
{
}

void ManualZoomHotkey::start(std::chrono::nanoseconds clockOrigin)
{
    std::lock_guard lock(mutex_);
    origin_ = clockOrigin;
    events_.clear();
}

void ManualZoomHotkey::handle(const TapEvent& event)
{
    const int required = InputEvent::command | InputEvent::shift;
    if (event.kind != TapEvent::Kind::keyPress || event.keyCode != kZKey || (event.modifiers & required) != required)
        return;
    {
        // A first look spares the window check when not listening. The lock is let go before that
        // check, which may have to ask the X server, so the owner's calls are not held up.
        std::lock_guard lock(mutex_);
        if (!origin_)
            return;
    }
    if (ownWindowIsActive_ && ownWindowIsActive_())
        return;
    std::lock_guard lock(mutex_);
    // stop() may have run during the window check, so the origin is looked at again before it is
    // used.
    if (!origin_)
        return;
    const ProjectTime t = secondsSince(*origin_, event.time);
    const Point p = sourcePixels(geometry_, event.rootX, event.rootY);
    events_.push_back(ManualZoomEvent{t, p.x, p.y});
    manualZoomHotkeyLog.info("dropped zoom keyframe at {} ({}, {})", t.formatted(), decimal(p.x), decimal(p.y));
}

std::vector<ManualZoomEvent> ManualZoomHotkey::stop()
{
    std::lock_guard lock(mutex_);
    origin_.reset();
    return events_;
}

std::vector<ManualZoomEvent> ManualZoomHotkey::events() const
{
    std::lock_guard lock(mutex_);
    return events_;
}

ManualZoomHotkey::OwnWindowCheck activeWindowIsThisProcess()
{
    std::shared_ptr<DesktopState> desktop;
    // Connects on the first call and keeps the connection for later ones. If that fails, the
    // answer is false, so the mark is kept, and the next call tries again.
    return [desktop]() mutable {
        if (!desktop) {
            auto opened = DesktopState::open();
            if (!opened)
                return false;
            desktop = std::move(*opened);
        }
        const auto active = desktop->activeWindow();
        return active && active->processID == static_cast<std::uint32_t>(::getpid());
    };
}
