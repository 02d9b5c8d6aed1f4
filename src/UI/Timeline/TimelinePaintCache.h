#pragma once

#include "UI/Timeline/TimelineScene.h"

#include <QImage>
#include <QRect>
#include <QRegion>

#include <optional>

// The timeline content's still layers (paintStillLayers) kept in an image around the part
// in view, so that a repaint for the playhead or a lifted clip copies them back and draws
// only the moving layers over them. Before a paint the image is brought up to date with the
// scene: where only some clips differ from what it shows (moved, renamed, trimmed, selected,
// lifted, new or gone: each clip is compared in full, so no edit can leave it stale), the
// parts those clips covered and cover now are painted afresh; a change of the zoom, of the
// rows' kinds or heights, of the pixel ratio or of the clips' order, or a part to paint
// outside the area it covers, makes it anew.
// The clip bars' media pictures are not compared: when one clip's change, call
// clipMediaChanged(); when all of them may have, clear().
class TimelinePaintCache {
public:
    // Paints the `exposed` part of the scene as paintTimelineContent does. `visible` is the
    // part in view, which the image covers with half a view's margin all round (inside the
    // content); empty: the exposed part.
    void paint(QPainter& painter, const TimelineScene& scene, const QRect& exposed, const QRect& visible);
    // Lets the image go; the next paint makes it again.
    void clear();
    // The clip's filmstrip or waveform changed: the next paint paints its bar afresh.
    void clipMediaChanged(const Uuid& clipID);

    // How many times the image was brought up to date with a changed scene, in part or
    // whole; how many of those made it whole; and the part of the content the last update
    // in part painted afresh.
    int rebuilds() const { return rebuilds_; }
    int wholeRebuilds() const { return wholeRebuilds_; }
    const QRegion& lastRepainted() const { return lastRepainted_; }
    // The content area the image covers.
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
    static Key keyOf(const TimelineScene& scene, double devicePixelRatio);
    // What the image shows, but its clips (which stay in the key).
    static TimelineScene sceneShown(const Key& key);
    static bool shows(const Key& key, const TimelineScene& scene, double devicePixelRatio);
    // The part of the content to paint afresh for the image to show `scene` rather than
    // `key`; none: the image must be made anew.
    static std::optional<QRegion> changedArea(const Key& key, const TimelineScene& scene, double devicePixelRatio);
    void rebuild(const TimelineScene& scene, const QRect& exposed, const QRect& visible, double devicePixelRatio);
    void repaint(const TimelineScene& scene, const QRegion& part, double devicePixelRatio);

    std::optional<Key> key_;
    QImage image_;
    QRect area_;
    QRegion stale_;   // bars whose media changed since the last paint
    QRegion lastRepainted_;
    int rebuilds_ = 0;
    int wholeRebuilds_ = 0;
};
