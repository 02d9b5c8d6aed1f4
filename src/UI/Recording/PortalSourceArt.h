#pragma once

#include "Capture/CaptureSource.h"

class QPainter;
class QRectF;

// The picture of a card whose source the desktop chooses when recording starts (the
// screen-sharing portal's "Entire screen" and "A window"): a drawing of the kind, since
// there is nothing to take a thumbnail of yet. Drawn inside `box`, on its background.
void drawPortalSourceArt(QPainter& painter, const QRectF& box, CaptureSource::Kind kind);
