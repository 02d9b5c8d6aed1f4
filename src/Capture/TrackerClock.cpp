/*
 * Stateless helpers that turn root-window positions, steady-clock moments and key presses into the
 * form a recording keeps.
 */
#include "Capture/TrackerClock.h"

#include "Document/Recording/InputEvent.h"

#include <algorithm>
#include <array>

Point sourcePixels(const TrackingGeometry& geometry, double rootX, double rootY)
{
    const Rect& frame = geometry.sourceFrameInGlobal;
    const Size& size = geometry.sourceSize;
    // With a frame starting at x = 100 and 800 wide over a 1600-pixel source, rootX 300 gives (300
    // - 100) * 1600 / 800 = 400.
    return {(rootX - frame.minX()) * size.width / std::max(frame.width(), 1.0),
            (rootY - frame.minY()) * size.height / std::max(frame.height(), 1.0)};
}

ProjectTime secondsSince(std::chrono::nanoseconds origin, std::chrono::nanoseconds moment)
{
    return ProjectTime{std::chrono::duration<double>(moment - origin).count()};
}

bool keepsKeystrokeCharacters(int keyCode, std::int64_t modifiers)
{
    constexpr std::array kModifierKeys{55, 56, 57, 58, 59};
    constexpr std::array kBadgeKeys{36, 48, 49, 51, 53, 123, 124, 125, 126};
    // This goes first: a modifier key's own press that carries its flag would otherwise pass the
    // next test.
    if (std::find(kModifierKeys.begin(), kModifierKeys.end(), keyCode) != kModifierKeys.end())
        return false;
    if (modifiers & (InputEvent::command | InputEvent::control | InputEvent::option))
        return true;
    return std::find(kBadgeKeys.begin(), kBadgeKeys.end(), keyCode) != kBadgeKeys.end();
}
