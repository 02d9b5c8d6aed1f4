/*
 * Paints a label on the left and a switch held to the right edge, so extra row width goes between
 * them. QAbstractButton keeps the checked state and handles the clicks; the painting reads that
 * state, the enabled state and the focus. The label gives way first when the row is narrow.
 */
#include "UI/Controls/ToggleSwitch.h"

#include "UI/Design/Brand.h"
#include "UI/Design/SystemFont.h"
#include "UI/Design/StyleKit.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
constexpr int kLabelGap = 12;
}

ToggleSwitch::ToggleSwitch(const QString& label, QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setText(label);
    setAccessibleName(label);
    setFont(systemFont(TextRole::callout));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + kLabelGap + switchSize.width(), std::max(metrics.height(), switchSize.height()) + 4};
}

// Leaves the label out of the width, because paintEvent() shortens it to the room that remains.
QSize ToggleSwitch::minimumSizeHint() const { return {switchSize.width(), sizeHint().height()}; }

// The label and the empty space beside it count as part of the button, not just the painted
// switch.
bool ToggleSwitch::hitButton(const QPoint& position) const { return rect().contains(position); }

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(width() - switchSize.width() - 1, (height() - switchSize.height()) / 2.0, switchSize.width(),
                       switchSize.height());
    const QRectF labelArea(0, 0, track.left() - kLabelGap, height());
    painter.setFont(font());
    painter.setPen(whiteAt(isEnabled() ? 0.85 : 0.35));
    painter.drawText(labelArea, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, static_cast<int>(labelArea.width())));

    QColor fill = isChecked() ? Brand::primary() : whiteAt(0.18);
    // Halves the opacity and keeps the hue, so a disabled switch still shows its state: the
    // primary colour goes from 1 to 0.5.
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.5f);
    QPainterPath shape;
    const double radius = track.height() / 2;
    shape.addRoundedRect(track, radius, radius);
    painter.fillPath(shape, fill);
    if (hasFocus()) {
        // The painter has no brush yet, so this strokes the outline only; after the white brush
        // below is set it would cover the fill.
        painter.setPen(QPen(whiteAt(0.5), 1));
        painter.drawPath(shape);
    }
    const double knob = track.height() - 4;
    // The knob is 16 - 4 = 12 across, so it starts 2 into the track when off and 28 - 2 - 12 = 14
    // when on.
    const double knobX = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(knobX, track.top() + 2, knob, knob));
}
