/*
 * Drags the whole window by its header: a left press stores the cursor's offset from the frame's
 * corner, and moves keep that offset until release.
 */
#include "UI/Panels/PanelHeader.h"

#include <QMouseEvent>

void PanelHeader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    grabOffset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
    dragging_ = true;
}

void PanelHeader::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_)
        window()->move(event->globalPosition().toPoint() - grabOffset_);
}

void PanelHeader::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }
