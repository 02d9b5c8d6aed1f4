/*
 * Draws a record dot with a pulsing ring around it. Two animations looping in sequence write
 * ringScale_ and request a repaint, and paintEvent() applies that scale to the ring alone. Showing
 * the widget starts the loop and hiding it stops it, so a hidden mark causes no repaints.
 */
#include "UI/Recording/PulsingRecordMark.h"

#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>

PulsingRecordMark::PulsingRecordMark(Style style, QWidget* parent) : QWidget(parent), style_(style)
{
    // Room for the swollen ring and the glow, so neither is cut off.
    const double extent = std::max(style_.ringDiameter * pulseScale + style_.ringWidth,
                                   style_.dotDiameter + 2 * style_.glowRadius);
    // A 28 px ring with a 2 px line and an 18 px dot without glow needs 28 * 1.4 + 2 = 41.2,
    // rounded up to 42.
    const int size = static_cast<int>(std::ceil(extent));
    setFixedSize(size, size);
    // Presses go to the widget underneath, so a card that can be dragged can also be dragged by
    // its mark.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The order matters: the group plays the swelling half first, and each half starts at the
    // scale where the other ends, so the loop has no jump.
    for (const bool swelling : {true, false}) {
        auto* half = new QVariantAnimation(&pulse_);
        half->setStartValue(swelling ? 1.0 : pulseScale);
        half->setEndValue(swelling ? pulseScale : 1.0);
        half->setDuration(1400);
        half->setEasingCurve(QEasingCurve::InOutSine);
        connect(half, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            ringScale_ = value.toDouble();
            update();
        });
        pulse_.addAnimation(half);
    }
    pulse_.setLoopCount(-1);
}

void PulsingRecordMark::showEvent(QShowEvent* event)
{
    pulse_.start();
    QWidget::showEvent(event);
}

void PulsingRecordMark::hideEvent(QHideEvent* event)
{
    pulse_.stop();
    // Without this ringScale() would keep reporting the scale at which the pulse was stopped.
    ringScale_ = 1.0;
    QWidget::hideEvent(event);
}

void PulsingRecordMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const QColor& red = Brand::destructive();

    if (style_.glowRadius > 0) {
        const double reach = style_.dotDiameter / 2 + style_.glowRadius;
        QRadialGradient glow(centre, reach);
        QColor inner = red;
        inner.setAlphaF(0.5f);
        QColor outer = red;
        outer.setAlphaF(0);
        // The fade begins at the dot's edge: a 60 px dot with a 30 px glow has a reach of 60, so
        // this stop lies at 0.5. The even colour inside it is covered by the dot.
        glow.setColorAt(style_.dotDiameter / 2 / reach, inner);
        glow.setColorAt(1, outer);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, reach, reach);
    }

    QColor ring = red;
    ring.setAlphaF(static_cast<float>(style_.ringOpacity));
    painter.setPen(QPen(ring, style_.ringWidth));
    painter.setBrush(Qt::NoBrush);
    // Half the pen is taken off so that the line's outer edge lies on the scaled diameter: 14 *
    // 1.4 - 1 = 18.6, with the edge at 19.6.
    const double ringRadius = style_.ringDiameter / 2 * ringScale_ - style_.ringWidth / 2;
    painter.drawEllipse(centre, ringRadius, ringRadius);

    painter.setPen(Qt::NoPen);
    painter.setBrush(red);
    painter.drawEllipse(centre, style_.dotDiameter / 2, style_.dotDiameter / 2);

    if (style_.symbolSize > 0) {
        const double size = style_.symbolSize;
        painter.drawPixmap(QPointF(centre.x() - size / 2, centre.y() - size / 2),
                           Symbols::pixmap("record.circle.fill", size, Qt::white, devicePixelRatioF()));
    }
}
