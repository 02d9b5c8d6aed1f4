/*
 * Scrolls a row of tabs sideways in a viewport whose scroll bars are hidden. The hidden horizontal
 * bar still holds the position: the wheel, the chevrons and reveal() move it, and its signals make
 * showEdges() show or hide the two edge buttons. The revealed tab is remembered, so a resize can
 * bring it back into view once the scroll area has laid itself out.
 */
#include "UI/Inspector/InspectorTabStrip.h"

#include "UI/Design/StyleKit.h"
#include "UI/Inspector/StripEdge.h"

#include <QAbstractButton>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

InspectorTabStrip::InspectorTabStrip(QWidget* row, QWidget* parent)
    : QScrollArea(parent), back_(new StripEdge(false, this)), forward_(new StripEdge(true, this))
{
    setObjectName(QStringLiteral("InspectorTabStrip"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setWidget(row);
    setFixedHeight(row->height());
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    row->setAutoFillBackground(false);
    connect(back_, &QAbstractButton::clicked, this, [this] { scrollPage(-1); });
    connect(forward_, &QAbstractButton::clicked, this, [this] { scrollPage(1); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &InspectorTabStrip::showEdges);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &InspectorTabStrip::showEdges);
    showEdges();
}

void InspectorTabStrip::reveal(QWidget* tab)
{
    revealed_ = tab;
    ensureWidgetVisible(tab, edgeWidth + 2, 0);
}

void InspectorTabStrip::scrollPage(int direction)
{
    QScrollBar* bar = horizontalScrollBar();
    // A 300 wide viewport pages by 300 - 2 * 26 = 248, so tabs hidden under an edge come clear of
    // it; the floor of 1 keeps the direction right when the strip is narrower than its edges.
    const int page = std::max(viewport()->width() - 2 * edgeWidth, 1);
    bar->setValue(bar->value() + direction * page);
}

void InspectorTabStrip::showEdges()
{
    const QScrollBar* bar = horizontalScrollBar();
    back_->setVisible(bar->value() > bar->minimum());
    forward_->setVisible(bar->value() < bar->maximum());
    back_->raise();
    forward_->raise();
}

void InspectorTabStrip::wheelEvent(QWheelEvent* event)
{
    // Either wheel moves the strip sideways; a touchpad's pixels are taken as they come.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    // An angle of 120 moves the strip by 60 pixels; the vertical axis wins when both axes report
    // movement.
    const int delta = !pixels.isNull() ? (pixels.y() != 0 ? pixels.y() : pixels.x())
                                       : (angle.y() != 0 ? angle.y() : angle.x()) / 2;
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() - delta);
    event->accept();
}

void InspectorTabStrip::paintEvent(QPaintEvent* event)
{
    QPainter(viewport()).fillRect(viewport()->rect(), whiteAt(0.03));
    QScrollArea::paintEvent(event);
}

void InspectorTabStrip::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    const QRect shown = viewport()->geometry();
    back_->setGeometry(shown.left(), shown.top(), edgeWidth, shown.height());
    // QRect::right() is left + width - 1, hence the + 1 that sets the edge flush with the
    // viewport.
    forward_->setGeometry(shown.right() + 1 - edgeWidth, shown.top(), edgeWidth, shown.height());
    if (revealed_)
        ensureWidgetVisible(revealed_, edgeWidth + 2, 0);
    showEdges();
}
