#pragma once

#include <QRectF>
#include <QSizeF>

// Where a caption's box of `box` pixels goes on a canvas: centred across, its middle at
// `anchorY` of the height, moved inside the canvas; a box larger than the canvas is made
// smaller, whole, so that a caption never leaves the frame.
QRectF captionPlacement(QSizeF canvas, double anchorY, QSizeF box);
