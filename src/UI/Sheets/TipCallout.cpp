/*
 * Paints a tinted, outlined rounded box across the whole widget.
 */
#include "UI/Sheets/TipCallout.h"

#include "UI/Design/Brand.h"

#include <QPainter>

QColor TipCallout::yellow(double opacity)
{
    // Alpha is rounded: 0.08 gives 20, 0.25 gives 64.
    return QColor(255, 214, 10, qRound(opacity * 255));
}

void TipCallout::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards keeps the one-pixel outline inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(yellow(0.25), 1));
    painter.setBrush(yellow(0.08));
    painter.drawRoundedRect(box, Brand::Radius::md, Brand::Radius::md);
}
