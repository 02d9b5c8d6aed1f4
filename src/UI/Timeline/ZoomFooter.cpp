/*
 * Gives the band its object name and repaints it with one translucent fill.
 */
#include "UI/Timeline/ZoomFooter.h"

#include "UI/Design/StyleKit.h"

#include <QPainter>

ZoomFooter::ZoomFooter() { setObjectName(QStringLiteral("TimelineZoomFooter")); }

void ZoomFooter::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), whiteAt(0.02)); }
