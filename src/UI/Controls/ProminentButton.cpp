/*
 * Draws a filled push button with centred white text, darker while pressed and outlined while it
 * has the keyboard focus. The size hint comes from the font and title, and the Fixed policy makes
 * it the button's exact size in a layout.
 */
#include "UI/Controls/ProminentButton.h"

#include "UI/Design/Brand.h"
#include "UI/Design/StyleKit.h"
#include "UI/Design/SystemFont.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

ProminentButton::ProminentButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setFont(systemFont(TextRole::body, FontDesign::standard, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ProminentButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Leaves 12 pixels at each side and 5 above and below. Rounding up keeps fractional text
    // widths from being cut: 61.3 + 24 = 85.3 becomes 86.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 24)), static_cast<int>(std::ceil(metrics.height() + 10))};
}

void ProminentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, isDown() ? Brand::primary().darker(120) : Brand::primary());
    if (hasFocus()) {
        painter.setPen(QPen(whiteAt(0.7), 1));
        // The painter has no brush set, so this strokes the outline and leaves the fill as it is.
        painter.drawPath(shape);
    }
    painter.setFont(font());
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, text());
}
