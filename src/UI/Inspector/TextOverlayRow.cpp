/*
 * Paints a list row as a rounded plate and reports a left press through the callback. The chosen
 * state is fixed at construction, so a new choice needs a new row.
 */
#include "UI/Inspector/TextOverlayRow.h"

#include "UI/Design/Brand.h"
#include "UI/Design/StyleKit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

TextOverlayRow::TextOverlayRow(bool chosen, std::function<void()> onChoose)
    : chosen_(chosen), onChoose_(std::move(onChoose))
{
    setCursor(Qt::PointingHandCursor);
}

void TextOverlayRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(plate, whiteAt(chosen_ ? 0.10 : 0.05));
    if (chosen_)
        painter.strokePath(plate, QPen(Brand::primary(), 1));
}

void TextOverlayRow::mousePressEvent(QMouseEvent* event)
{
    // The callback may replace this row; the call after it relies on the row being deleted later
    // and not at once.
    if (event->button() == Qt::LeftButton)
        onChoose_();
    QWidget::mousePressEvent(event);
}
