/*
 * Shows a number whose size follows an animation: setValue() and showEvent() start it, its value
 * changes request repaints, and paintEvent() uses the current value as the painter's scale.
 */
#include "UI/Recording/CountdownDial.h"

#include "UI/Design/StyleKit.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedFormat.h"
#include "UI/Localization/LocalizedText.h"

#include <QPainter>

CountdownDial::CountdownDial(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("countdownNumber"));
    setFixedSize(220, 220);
    scale_.setDuration(500);
    scale_.setEasingCurve(QEasingCurve::OutCubic);
    scale_.setStartValue(poppedScale);
    scale_.setEndValue(1.0);
    connect(&scale_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void CountdownDial::setValue(int value)
{
    if (value == value_)
        return;
    // The initial -1 lets a first value of 0 or more through the test above. start() does nothing
    // on a running animation, so a change within 500 ms of the last pop carries on that pop.
    value_ = value;
    setAccessibleName(localizedFormat(localizedString("recording.countdown.a11y"), value));
    // Only a change pops: the number first shown settles from the pop started on show.
    if (shown_)
        scale_.start();
    update();
}

void CountdownDial::showEvent(QShowEvent* event)
{
    shown_ = true;
    scale_.start();
    QWidget::showEvent(event);
}

void CountdownDial::hideEvent(QHideEvent* event)
{
    shown_ = false;
    QWidget::hideEvent(event);
}

void CountdownDial::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    painter.setPen(QPen(whiteAt(0.15), 6));
    // Radius 107 plus half the 6 px pen is 110, exactly half the widget.
    painter.drawEllipse(centre, 107, 107);

    QFont font = systemFont(TextRole::largeTitle, FontDesign::rounded, QFont::Bold);
    font.setPixelSize(140);
    const double scale = scale_.state() == QAbstractAnimation::Running ? scale_.currentValue().toDouble() : 1.0;
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The origin is now the widget's centre, so this rectangle around it makes the number grow
    // from its middle.
    painter.drawText(QRectF(-200, -110, 400, 220), Qt::AlignCenter, QString::number(value_));
}
