/*
 * Turns the marks of a recording into zoom keyframes and hashes a mark over the same three numbers
 * that its equality compares. Marks are taken in the order given, and each is measured against the
 * end of the last accepted zoom, so the spacing rule relies on ascending times.
 */
#include "Document/Recording/ManualZoomEvent.h"

#include "Math/Hashing.h"

#include <algorithm>

std::size_t hashValue(const ManualZoomEvent& mark)
{
    return hashFields(mark.time.seconds, mark.cursorX, mark.cursorY);
}

ZoomTrack zoomTrackFromMarks(std::span<const ManualZoomEvent> marks, Size sourceSize, const AutoZoomConfig& config,
                             ProjectTime clipDuration)
{
    const double W = sourceSize.width;
    const double H = sourceSize.height;
    const double Z = config.zoomLevel;
    ZoomTrack track;
    // A zoom level at or below 0 would make infinite or negative windows.
    if (marks.empty() || !isPositiveFinite(clipDuration.seconds) || !isPositiveFinite(W) || !isPositiveFinite(H) ||
        !isPositiveFinite(Z))
        return track;

    const auto insert = [&](double time, const NormalizedRect& window) {
        insertFiniteZoomKeyframe(track, ProjectTime{time}, window, config.easing);
    };
    insert(0, NormalizedRect::unit);

    const double cropW = W / Z;
    const double cropH = H / Z;
    const double maxX = W - cropW;
    const double maxY = H - cropH;
    const double c = config.centerPull;
    // Far below zero so that a first mark at time 0 passes the spacing test.
    double lastEnd = -1000;
    for (const ManualZoomEvent& mark : marks) {
        const double t = mark.time.seconds;
        if (t - lastEnd < config.minHoldDuration)
            continue;
        // The window's centre is blended towards the frame's middle. With W 1920, Z 2, c 0.25 and
        // cursorX 1600, fx is 1200 + 240 = 1440, ox is 1440 - 480 = 960, and the window starts at
        // 0.5.
        const double fx = mark.cursorX * (1 - c) + (W / 2) * c;
        const double fy = mark.cursorY * (1 - c) + (H / 2) * c;
        // A window larger than the frame has a negative limit: its origin becomes 0.
        const double ox = std::max(0.0, std::min(fx - cropW / 2, maxX));
        const double oy = std::max(0.0, std::min(fy - cropH / 2, maxY));
        const NormalizedRect window{ox / W, oy / H, cropW / W, cropH / H};

        insert(std::max(0.0, t - 0.6 * config.zoomInDuration), NormalizedRect::unit);
        insert(t, window);
        insert(t + 1.0, window);
        insert(t + 1.0 + config.zoomOutDuration, NormalizedRect::unit);
        lastEnd = t + 1.0 + config.zoomOutDuration;
    }
    return track;
}
