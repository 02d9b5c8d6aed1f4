#include "Capture/TrackerClock.h"

#include <algorithm>

Point sourcePixels(const TrackingGeometry& geometry, double rootX, double rootY)
{
    const Rect& frame = geometry.sourceFrameInGlobal;
    const Size& size = geometry.sourceSize;
    return {(rootX - frame.minX()) * size.width / std::max(frame.width(), 1.0),
            (rootY - frame.minY()) * size.height / std::max(frame.height(), 1.0)};
}

ProjectTime secondsSince(std::chrono::nanoseconds origin, std::chrono::nanoseconds moment)
{
    return ProjectTime{std::chrono::duration<double>(moment - origin).count()};
}
