#pragma once

#include "UI/Timeline/TimelineGeometry.h"

#include <optional>
#include <span>
#include <vector>

class ClipMediaCache;
class QPainter;

// What one paint or one press of the timeline sees: the project as it is now (never kept
// between paints), the rows shown and the view's zoom, playhead and selection.
struct TimelineScene {
    const Project* project = nullptr;   // none: no project open
    std::vector<Timeline::Track> tracks;
    double pixelsPerSecond = TimelineMetrics::initialPixelsPerSecond;
    double playheadTime = 0;
    std::optional<Uuid> selectedClipID;
    // A clip being moved is drawn lifted, displaced by the pointer's travel, above the rest.
    std::optional<Uuid> draggingClipID;
    QPointF dragOffset;
    // A clip edge being trimmed shows its handle and the travel in seconds beside it.
    std::optional<Uuid> trimmingClipID;
    bool trimmingLeftEdge = true;
    double trimOffsetX = 0;
    // The clips' filmstrips and waveforms, when there is a cache.
    const ClipMediaCache* media = nullptr;

    static TimelineScene make(const Project* project, double pixelsPerSecond, double playheadTime,
                              std::optional<Uuid> selectedClipID);

    std::span<const Clip> clips() const;
    double width() const;
    double height() const;
    double playheadX() const { return playheadTime * pixelsPerSecond; }
    std::vector<TimelineGeometry::ClipBarPlace> clipBars() const;
    // The stretches of bars whose picture another clip covers in the file (the time map's
    // covers), drawn veiled so the timeline shows what the file leaves out.
    std::vector<TimelineGeometry::ClipBarPlace> coveredStretches() const;
    // The same for a timeline laid on these rows at this zoom.
    static std::vector<TimelineGeometry::ClipBarPlace> coveredStretches(const Timeline& timeline,
                                                                        const std::vector<Timeline::Track>& tracks,
                                                                        double pixelsPerSecond);
    std::vector<TimelineGeometry::KeyframeMarker> markers() const;
    TimelineGeometry::TimelineHit hitTest(QPointF point) const;
};

// Where the still layers may paint for one clip: its bar, the trim handle and travel while
// one of its edges is trimmed, and its keyframe markers (which may lie outside the bar).
QRectF clipElementArea(const TimelineScene& scene, const Clip& clip);

// What a screen reader says of a keyframe marker: its key's own time and whether it shows
// the full frame.
QString keyframeMarkerDescription(const TimelineGeometry::KeyframeMarker& marker);

// The scrolling content's layers, bottom to top, for the part inside `exposed` (content
// coordinates): row backgrounds, clip bars, keyframe markers, the playhead.
void paintTimelineContent(QPainter& painter, const TimelineScene& scene, const QRectF& exposed);
// The same in two parts, one over the other. The still layers stay put while the playhead
// moves and a lifted clip follows the pointer: the row backgrounds, every clip bar but the
// lifted one and, while no clip is lifted, the keyframe markers. The moving layers are the
// lifted clip with the markers over it, and the playhead.
void paintStillLayers(QPainter& painter, const TimelineScene& scene, const QRectF& exposed);
void paintMovingLayers(QPainter& painter, const TimelineScene& scene, const QRectF& exposed);
// What reaches above the content's top edge into the ruler, in content coordinates: the
// markers over the first row and the playhead's handle.
void paintAboveContent(QPainter& painter, const TimelineScene& scene);
