/*
 * Draws the time ticks and labels above the clips and turns left-button presses into playhead
 * drags. The widget itself never scrolls: painting and pointer handling add the scroll bar's value
 * at that moment, so it has to be repainted whenever that value changes. The drag's state lives in
 * the TimelineContent, which a press starts, moves feed and the release ends.
 */
#include "UI/Timeline/TimelineRuler.h"

#include "UI/Design/Brand.h"
#include "UI/Design/SystemFont.h"
#include "UI/Design/StyleKit.h"
#include "UI/Timeline/TimelineContent.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

TimelineRuler::TimelineRuler(TimelineContent& content, const QScrollBar& horizontalScroll, QWidget* parent)
    : QWidget(parent), content_(content), horizontalScroll_(horizontalScroll)
{
    setObjectName(QStringLiteral("TimelineRuler"));
    setFixedHeight(static_cast<int>(TimelineMetrics::rulerHeight));
}

double TimelineRuler::scrollX() const { return horizontalScroll_.value(); }

QPointF TimelineRuler::contentPoint(QPointF rulerPoint) const
{
    // The content's top edge is the ruler's bottom edge.
    return {rulerPoint.x() + scrollX(), rulerPoint.y() - height()};
}

void TimelineRuler::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Brand::background());
    const double h = height();
    QFont label = systemFont(TextRole::caption, FontDesign::standard, QFont::Medium);
    label.setPixelSize(10);
    painter.setFont(label);
    const QFontMetricsF metrics(label);
    for (const TimelineGeometry::RulerTick& tick : TimelineGeometry::rulerTicks(width(), content_.pixelsPerSecond(), scrollX())) {
        // Ticks stand on the ruler's bottom edge and grow upwards, so a major one covers the last
        // 12 pixels.
        const double length = tick.major ? 12 : 6;
        painter.fillRect(QRectF(tick.x, h - length, 1, length), whiteAt(tick.major ? 0.4 : 0.2));
        if (tick.major) {
            painter.setPen(whiteAt(0.6));
            // The label's leading edge, at its middle, sits at (x + 4, h - 18).
            painter.drawText(QPointF(tick.x + 4, h - 18 + (metrics.ascent() - metrics.descent()) / 2), tick.label);
        }
    }
    // The scene paints in content coordinates, so the origin moves to the content's top left
    // corner. With a scroll of 200, a playhead at content x 250 lands at ruler x 50.
    painter.translate(-scrollX(), h);
    paintAboveContent(painter, content_.scene());
}

void TimelineRuler::mousePressEvent(QMouseEvent* event)
{
    // Anywhere on the ruler, not only on the playhead's handle: the playhead jumps under the
    // pointer and follows it until the release.
    if (event->button() == Qt::LeftButton) {
        content_.dragPlayhead(contentPoint(event->position()).x(), event->modifiers().testFlag(Qt::ShiftModifier));
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TimelineRuler::mouseMoveEvent(QMouseEvent* event)
{
    // Hovering without a drag under way must not move the playhead.
    if (content_.isDraggingPlayhead())
        content_.dragPlayhead(contentPoint(event->position()).x(), event->modifiers().testFlag(Qt::ShiftModifier));
    QWidget::mouseMoveEvent(event);
}

void TimelineRuler::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        content_.endPlayheadDrag();
    QWidget::mouseReleaseEvent(event);
}
