/*
 * Paints a rounded, outline-free background in very faint white, over which the widget's children
 * are then drawn.
 */
#include "UI/Agent/ToolBlockFrame.h"

#include "UI/Design/Brand.h"
#include "UI/Design/StyleKit.h"

#include <QPainter>

void ToolBlockFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(whiteAt(0.03));
    painter.drawRoundedRect(QRectF(rect()), Brand::Radius::sm, Brand::Radius::sm);
}
