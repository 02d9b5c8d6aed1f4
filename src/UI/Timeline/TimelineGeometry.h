#pragma once

#include "Document/Timeline.h"

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct Project;

// The timeline's fixed lengths, in logical pixels, and its limits.
namespace TimelineMetrics {
// The track-header column is as wide as its widest label needs, within these two.
inline constexpr double headerWidth = 132;
inline constexpr double maxHeaderWidth = 240;
inline constexpr double trackGap = 6;
inline constexpr double rulerHeight = 26;
inline constexpr double playheadHandleSize = 14;
inline constexpr double snapToleranceSeconds = 0.2;
inline constexpr double minTrackHeight = 32;
inline constexpr double maxTrackHeight = 160;
inline constexpr double minPixelsPerSecond = 16;
inline constexpr double maxPixelsPerSecond = 400;
inline constexpr double initialPixelsPerSecond = 80;
inline constexpr double minContentHeight = 220;
inline constexpr double minClipWidth = 60;
inline constexpr double keyframeMarkerSize = 14;
} // namespace TimelineMetrics

// Where everything on the timeline lies, as plain functions of the project and the zoom.
// Content coordinates: x = 0 is second 0, y = 0 the top of the scrolling clip area.
namespace TimelineGeometry {

// The rows shown: the project's own, or the three default rows (fresh ids every call) when
// no project is open or it has none. Default rows are shown, never written back.
std::vector<Timeline::Track> displayedTracks(const Project* project);

// At least 10 seconds, 40 pixels after the last clip end, never under 800 pixels.
double contentWidth(double durationSeconds, double pixelsPerSecond);
// Every row with a gap above and below, never under 220 pixels.
double contentHeight(std::span<const Timeline::Track> tracks);
// The top of row `index`; an index at or past the end gives one gap below the last row.
double trackY(std::span<const Timeline::Track> tracks, std::size_t index);
// The row a clip is drawn on: its position held to the rows that exist (a clip's position
// is never kept in range). `trackCount` must be positive.
std::size_t clipRow(std::int64_t trackIndex, std::size_t trackCount);

inline double xForTime(double seconds, double pixelsPerSecond) { return seconds * pixelsPerSecond; }
inline double timeForX(double x, double pixelsPerSecond) { return x / pixelsPerSecond; }

struct RulerTick {
    int second = 0;
    double x = 0;          // from the ruler's left edge
    bool major = false;    // every fifth second, labelled
    QString label;         // "5s"; empty on minor ticks
};
// The whole seconds a ruler `width` wide shows when the clip area is scrolled `scrollX`
// pixels to the right: from the second at or before its left edge to the one at or after
// its right edge.
std::vector<RulerTick> rulerTicks(double width, double pixelsPerSecond, double scrollX = 0);

// "m:ss" of the whole seconds of max(t, 0); minutes are not wrapped into hours. A time that
// is not finite reads "0:00".
QString formatSeconds(double seconds);

// The playhead's pieces in content coordinates, for a playhead at x.
QRectF playheadHandleRect(double x);
// The handle's hexagon, pointed at top and bottom.
QPolygonF playheadHandleOutline(double x);
QRectF playheadGrabStrip(double x, double contentHeight);
QRectF playheadLine(double x, double contentHeight);

// A clip's bar: from its start, at least 60 pixels wide, over its row.
QRectF clipBarRect(const Clip& clip, std::span<const Timeline::Track> tracks, double pixelsPerSecond);
inline constexpr double trimHandleWidth = 6;
QRectF trimHandleRect(const QRectF& bar, bool isLeft);

// One zoom keyframe's marker: a 14-pixel disc centred 6 pixels above its clip's row.
struct KeyframeMarker {
    QPointF centre;
    bool fullFrame = false;   // the whole canvas (x 0, y 0, width 1, height 1)
    double keyTime = 0;       // the key's own (source) time
};
// The markers of every clip's zoom keys, clips in list order. A key sits where the preview
// shows it: at the timeline time of its source time. Markers are not clipped to the clip.
std::vector<KeyframeMarker> keyframeMarkers(std::span<const Clip> clips, std::span<const Timeline::Track> tracks,
                                            double pixelsPerSecond);
QRectF keyframeMarkerRect(const KeyframeMarker& marker);

// What a press at a content point lands on: the playhead above the keyframe markers above
// the clips (the later of two overlapping clips on top) above the scrub surface.
struct TimelineHit {
    enum class Kind { playhead, keyframeMarker, clip, surface };
    // On a clip: its body, or the 6-pixel trim handle inside either end of its bar.
    enum class ClipPart { body, startHandle, endHandle };
    Kind kind = Kind::surface;
    std::optional<Uuid> clipID;   // for a clip
    ClipPart part = ClipPart::body;
    friend bool operator==(const TimelineHit&, const TimelineHit&) = default;
};
struct ClipBarPlace {
    Uuid clipID;
    QRectF rect;
};
TimelineHit hitTest(QPointF point, double playheadX, double contentHeight, std::span<const KeyframeMarker> markers,
                    std::span<const ClipBarPlace> bars);

} // namespace TimelineGeometry
