/*
 * Turns the pointer's coming and going into a hover progress between 0 and 1. enterEvent and
 * leaveEvent feed setHovering, which runs the animation towards the new end; its ticks repaint the
 * button and emit hoverProgressChanged().
 */
#include "UI/Welcome/HoverButton.h"

#include "UI/Design/Brand.h"

HoverButton::HoverButton(QWidget* parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    animation_.setEasingCurve(Brand::Motion::quick().curve);
    animation_.setDuration(static_cast<int>(Brand::Motion::quick().duration.count()));
    animation_.setStartValue(0.0);
    animation_.setEndValue(0.0);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this] {
        update();
        emit hoverProgressChanged();
    });
}

double HoverButton::hoverProgress() const { return animation_.currentValue().toDouble(); }

void HoverButton::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent* event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void HoverButton::setHovering(bool hovering)
{
    if (hovering == hovering_)
        return;
    hovering_ = hovering;
    // Read before the start value changes, so a pointer leaving at 0.5 fades from 0.5 back to 0.
    const double from = hoverProgress();
    const double to = hovering ? 1.0 : 0.0;
    animation_.stop();
    animation_.setStartValue(isVisible() ? from : to);
    animation_.setEndValue(to);
    if (isVisible()) {
        animation_.start();
    } else {
        // While hidden, start and end are both the target, so the progress is there at once.
        animation_.setCurrentTime(animation_.duration());
        update();
    }
}
