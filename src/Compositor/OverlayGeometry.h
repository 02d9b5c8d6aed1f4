#pragma once

#include "Compositor/FrameLayout.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// What the layers drawn over the recording need of the frame's layout: the canvas, the
// zoom window in source pixels and where it is shown (both top-left), and the tilt's
// point map when the perspective step ran.
struct OverlayGeometry {
    QSizeF canvas;
    QRectF sourceRect;
    QRectF contentRect;
    std::optional<FrameLayout::Perspective> perspective;

    // A recorded point (source pixels, top-left) on the flat canvas, top-left.
    QPointF toCanvas(QPointF sourcePoint) const;
    // The same point, moved with the tilted recording when there is a tilt.
    QPointF toTiltedCanvas(QPointF sourcePoint) const;
};
