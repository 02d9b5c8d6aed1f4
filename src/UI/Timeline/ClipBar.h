#pragma once

#include "Document/Clip.h"
#include "Document/Timeline.h"
#include "Thumbnails/ClipMedia.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QFont;
class QPainter;

// Where a clip bar's parts go, in the bar's own coordinates.
struct ClipBarLayout {
    double width = 0;                 // at least 60
    double filmstripHeight = 0;       // 0: no filmstrip row
    std::optional<QRectF> waveform;   // where the waveform picture is stretched to
    std::optional<QString> duration;  // "01:15", on rows of 48 and more
    friend bool operator==(const ClipBarLayout&, const ClipBarLayout&) = default;
};
// A video clip's filmstrip takes the top 60 % when the clip has its own sound file and a
// waveform to show under it, else the whole height; a clip without video shows its
// waveform over the whole bar.
ClipBarLayout clipBarLayout(const Clip& clip, double pixelsPerSecond, double rowHeight, bool hasThumbnails, bool hasWaveform);

// What a screen reader says of the bar: the clip's name and its length on the timeline.
QString clipBarAccessibleText(const Clip& clip);

// The speed-ramp curve over a w × h bar: the ramp sampled at source times about every 3
// pixels, speed 1 at 0.8 h, 0.25 and below on the bottom edge, 4 and above on the top
// edge. Empty for fewer than two keys or a clip without source length.
std::vector<QPointF> speedRampPoints(const Clip& clip, double w, double h);

// The shadow of what `layer` draws: black at `opacity` where the layer is opaque, blurred
// (a Gaussian of `radius` pixels), not offset; as large as the layer, premultiplied.
QImage softShadow(const QImage& layer, double radius, double opacity);

// The bar at `bar` (content coordinates) in its row's kind: tint and shade gradients, the
// media, the label row, the speed curve and the border by selection.
void paintClipBar(QPainter& painter, const QRectF& bar, const Clip& clip, Timeline::TrackKind kind, bool selected,
                  const ClipMedia* media);
