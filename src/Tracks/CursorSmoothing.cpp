/*
 * Smooths recorded cursor samples with a spring that chases each recorded position, and looks up a
 * position at a given time by binary search and linear interpolation.
 */
#include "Tracks/CursorSmoothing.h"

#include <algorithm>

namespace CursorSmoothing {

CursorTrack smooth(const CursorTrack& track, double strength)
{
    const std::vector<CursorSample>& raw = track.samples;
    if (raw.size() < 2 || !(strength > 0))
        return track;

    // Strength sets the spring's stiffness: 0.5 gives 60 - 26 = 34, and at 1 the formula would
    // reach 8, the value held for anything stronger.
    const double omega = strength < 1 ? 60 - 52 * std::max(strength, 0.01) : 8;
    CursorTrack result;
    result.samples.reserve(raw.size());
    result.samples.push_back(raw.front());
    double px = raw.front().x, py = raw.front().y;
    double vx = 0, vy = 0;

    for (std::size_t i = 1; i < raw.size(); ++i) {
        const CursorSample& target = raw[i];
        const double dt = target.time.seconds - raw[i - 1].time.seconds;
        if (dt > 0.1) {
            result.samples.push_back(target);
            px = target.x, py = target.y;
            vx = 0, vy = 0;
            continue;
        }
        // One implicit Euler step of x'' = ω²(T − x) − 2ωx': stable at any step length.
        // P' = (P(1 + 2ωh) + Vh + Tω²h²) / D, written as P plus a change so that a cursor
        // at rest on its target stays exactly there.
        const double h = std::max(dt, 0.0001);
        // Equal or backward times count as a step of 0.0001 s, so h stays positive and d stays
        // above 1.
        const double d = 1 + 2 * omega * h + omega * omega * h * h;
        const double nx = px + (vx * h + (target.x - px) * omega * omega * h * h) / d;
        const double ny = py + (vy * h + (target.y - py) * omega * omega * h * h) / d;
        // Velocity needs the old px and py, so the new position waits in nx and ny until both
        // velocities are done.
        vx = (vx + (target.x - px) * omega * omega * h) / d;
        vy = (vy + (target.y - py) * omega * omega * h) / d;
        px = nx, py = ny;
        result.samples.push_back(CursorSample{target.time, px, py, target.pressure});
    }
    return result;
}

std::optional<Point> sample(const CursorTrack& track, ProjectTime time)
{
    const std::vector<CursorSample>& s = track.samples;
    if (s.empty())
        return std::nullopt;
    const double t = time.seconds;
    if (t <= s.front().time.seconds)
        return Point{s.front().x, s.front().y};
    if (t >= s.back().time.seconds)
        return Point{s.back().x, s.back().y};

    // Keeps s[low] at or before t and s[high] after it until they are neighbours; the end checks
    // above make this true at the start.
    std::size_t low = 0, high = s.size() - 1;
    while (low < high - 1) {
        const std::size_t middle = (low + high) / 2;
        (s[middle].time.seconds > t ? high : low) = middle;
    }
    const CursorSample& a = s[low];
    const CursorSample& b = s[high];
    const double span = b.time.seconds - a.time.seconds;
    if (span <= 0)
        return Point{a.x, a.y};
    const double u = (t - a.time.seconds) / span;
    return Point{a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u};
}

} // namespace CursorSmoothing
