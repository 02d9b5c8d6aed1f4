/*
 * Maps recorded points to the canvas, first flat from the zoom window to where it is shown, then
 * through the tilt if there is one.
 */
#include "Compositor/OverlayGeometry.h"

#include "Compositor/SpritePainting.h"
#include "Platform/Image/ImageSpace.h"

QPointF OverlayGeometry::toCanvas(QPointF sourcePoint) const
{
    return SpritePainting::mapSourcePoint(sourcePoint, sourceRect, contentRect);
}

QPointF OverlayGeometry::toTiltedCanvas(QPointF sourcePoint) const
{
    const QPointF flat = toCanvas(sourcePoint);
    if (!perspective) {
        return flat;
    }
    const double h = canvas.height();
    // Flipped with the canvas height before and after the map, so the result is top-left again,
    // like toCanvas's.
    return ImageSpace::flip(perspective->forward(ImageSpace::flip(flat, h)), h);
}
