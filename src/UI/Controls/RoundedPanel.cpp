/*
 * Paints two simple shapes, a rounded plate with an optional border and a filled dot. Both keep
 * their appearance in a member that the setters replace before asking for a repaint; the size does
 * not depend on it.
 */
#include "UI/Controls/RoundedPanel.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

RoundedPanel::RoundedPanel(Look look, QWidget* parent) : QWidget(parent), look_(std::move(look)) {}

void RoundedPanel::setLook(Look look)
{
    look_ = std::move(look);
    update();
}

void RoundedPanel::setFill(const QColor& fill)
{
    look_.fill = fill;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const double radius = look_.capsule ? bounds.height() / 2 : look_.radius;
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    painter.fillPath(shape, look_.fill);
    // A pen of width 0 would still draw a one-pixel line in Qt, so a border without width has to
    // be skipped here.
    if (look_.border.alpha() == 0 || look_.borderWidth <= 0)
        return;
    // Inside the edge: the stroke's centre line runs half its width in.
    const double inset = look_.borderWidth / 2;
    painter.setPen(QPen(look_.border, look_.borderWidth));
    painter.setBrush(Qt::NoBrush);
    // Keeps the border concentric with the fill: radius 12 and width 1 give an inset of 0.5 and a
    // radius of 11.5.
    const double inner = std::max(radius - inset, 0.0);
    painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), inner, inner);
}

DotMark::DotMark(int diameter, QColor color, QWidget* parent) : QWidget(parent), color_(std::move(color))
{
    setFixedSize(diameter, diameter);
}

void DotMark::setColor(QColor color)
{
    color_ = std::move(color);
    update();
}

void DotMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QRectF(rect()));
}
