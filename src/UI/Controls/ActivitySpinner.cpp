/*
 * Draws a ring of spokes and turns it by moving the brightest one on with a looping animation. The
 * animation's value is the number of the leading spoke, each change asks for a repaint, and
 * painting works out every spoke's opacity from its distance behind the leader. Showing and hiding
 * the widget start and stop the animation, so a hidden spinner causes no repaints.
 */
#include "UI/Controls/ActivitySpinner.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr int kSpokes = 12;

}   // namespace

ActivitySpinner::ActivitySpinner(double diameter, const QColor& color, QWidget* parent)
    : QWidget(parent), color_(color)
{
    const int size = static_cast<int>(std::ceil(diameter));
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    turn_.setStartValue(0);
    turn_.setEndValue(kSpokes);
    turn_.setDuration(1000);
    turn_.setLoopCount(-1);
    connect(&turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void ActivitySpinner::showEvent(QShowEvent* event)
{
    turn_.start();
    QWidget::showEvent(event);
}

void ActivitySpinner::hideEvent(QHideEvent* event)
{
    turn_.stop();
    QWidget::hideEvent(event);
}

void ActivitySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = width() / 2.0;
    painter.translate(radius, radius);
    // The animation runs up to 12 itself, which the remainder turns back into spoke 0.
    const int lead = turn_.currentValue().toInt() % kSpokes;
    QPen pen(color_, std::max(1.5, radius * 0.18), Qt::SolidLine, Qt::RoundCap);
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The leading spoke is brightest; those behind it fade out.
        const int behind = (lead - spoke + kSpokes) % kSpokes;
        QColor color = color_;
        color.setAlphaF(color_.alphaF() * static_cast<float>(1.0 - 0.75 * behind / kSpokes));
        pen.setColor(color);
        painter.setPen(pen);
        painter.save();
        painter.rotate(spoke * 360.0 / kSpokes);
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.85));
        painter.restore();
    }
}
