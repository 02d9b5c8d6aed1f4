#pragma once

#include "UI/Timeline/TimelineScene.h"

#include <QImage>
#include <QRect>

#include <optional>

// The timeline content's still layers (paintStillLayers) kept in an image around the part
// in view, so that a repaint for the playhead or a lifted clip copies them back and draws
// only the moving layers over them. The image is made again whenever anything it shows
// differs from the scene being painted — the rows and clips (compared in full, so no edit
// can leave it stale), the zoom, the selection, the trim, which clip is lifted, the pixel
// ratio — or when the part to paint lies outside the area it covers.
// The clip bars' media pictures are not compared: when they change, clear() it.
class TimelinePaintCache {
public:
    // Paints the `exposed` part of the scene as paintTimelineContent does. `visible` is the
    // part in view, which the image covers with half a view's margin all round (inside the
    // content); empty: the exposed part.
    void paint(QPainter& painter, const TimelineScene& scene, const QRect& exposed, const QRect& visible);
    // Lets the image go; the next paint makes it again.
    void clear();

    // How many times the image was made, and the content area it covers.
    int rebuilds() const { return rebuilds_; }
    QRect area() const { return area_; }

private:
    struct Key {
        std::optional<Timeline> timeline;
        std::vector<Timeline::Track> tracks;
        double pixelsPerSecond = 0;
        std::optional<Uuid> selectedClipID;
        std::optional<Uuid> draggingClipID;
        std::optional<Uuid> trimmingClipID;
        bool trimmingLeftEdge = true;
        double trimOffsetX = 0;
        double devicePixelRatio = 1;
    };
    static bool shows(const Key& key, const TimelineScene& scene, double devicePixelRatio);
    void rebuild(const TimelineScene& scene, const QRect& exposed, const QRect& visible, double devicePixelRatio);

    std::optional<Key> key_;
    QImage image_;
    QRect area_;
    int rebuilds_ = 0;
};
