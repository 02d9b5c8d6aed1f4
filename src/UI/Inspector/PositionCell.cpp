/*
 * Draws a checkable button as a rounded cell with a centred dot, both coloured by its checked
 * state.
 */
#include "UI/Inspector/PositionCell.h"

#include "UI/Design/Brand.h"
#include "UI/Design/StyleKit.h"

#include <QPainter>
#include <QPainterPath>

PositionCell::PositionCell(const QString& label)
{
    setCheckable(true);
    setAccessibleName(label);
    setToolTip(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(28);
    setMinimumWidth(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PositionCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath cell;
    cell.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(cell, isChecked() ? Brand::primary() : whiteAt(0.08));
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? QColor(Qt::white) : whiteAt(0.5));
    // QRectF gives the true middle: at the fixed height of 28 it is 14, where the integer
    // QRect::center() would give 13.
    painter.drawEllipse(QRectF(rect()).center(), 3, 3);
}
