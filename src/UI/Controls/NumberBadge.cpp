/*
 * Paints a number centred on a tinted disc, all from one accent colour: faint for the fill,
 * stronger for the ring and unchanged for the digits.
 */
#include "UI/Controls/NumberBadge.h"

#include "UI/Design/SystemFont.h"

#include <QPainter>

namespace {

// Works on its own copy of the colour and replaces the alpha instead of scaling it, so an accent's
// own opacity does not affect disc or ring.
QColor numberBadgeAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

} // namespace

NumberBadge::NumberBadge(int number, const QColor& accent, QWidget* parent)
    : QWidget(parent), number_(number), accent_(accent)
{
    setFixedSize(44, 44);
}

void NumberBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(numberBadgeAlpha(accent_, 0.18));
    painter.setPen(QPen(numberBadgeAlpha(accent_, 0.45), 1));
    painter.drawEllipse(circle);
    painter.setFont(systemFont(TextRole::headline, FontDesign::rounded, QFont::Bold));
    painter.setPen(accent_);
    painter.drawText(rect(), Qt::AlignCenter, QString::number(number_));
}
