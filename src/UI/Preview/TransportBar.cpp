/*
 * Paints a translucent rounded plate behind a horizontal row that starts empty and that an owner
 * reaches through layout() to add its controls.
 */
#include "UI/Preview/TransportBar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

TransportBar::TransportBar()
{
    setObjectName(QStringLiteral("PreviewTransportBar"));
    auto* row = new QHBoxLayout(this);
    // These margins keep whatever the row receives off the rounded corners.
    row->setContentsMargins(18, 10, 18, 10);
    row->setSpacing(18);
}

void TransportBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(plate, QColor(40, 40, 46, 170));
    QColor edge = Qt::white;
    edge.setAlphaF(0.08f);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(plate);
}
