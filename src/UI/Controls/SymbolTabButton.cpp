/*
 * Paints a symbol above a one-line title, both in one ink chosen by the checked state. The
 * constructor fixes the widget's size from the style, and paintEvent() repeats the same vertical
 * sums to place the parts.
 */
#include "UI/Controls/SymbolTabButton.h"

#include "UI/Design/Symbols.h"
#include "UI/Design/StyleKit.h"

#include <QPainter>
#include <QPainterPath>

SymbolTabButton::SymbolTabButton(std::string symbol, const QString& title, Style style, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), style_(std::move(style))
{
    setCheckable(true);
    setText(title);
    setToolTip(title);
    setAccessibleName(title);
    // Reads style_ from here on, since the parameter has been moved from. The font is set before
    // the size, which measures font().
    setFont(style_.font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // With the default style the title starts at 6 + 13 + 2 = 21, followed by one line of the font
    // and 6 below.
    setFixedSize(style_.width, style_.padding + style_.symbolSize + style_.gap + QFontMetrics(font()).height() + style_.padding);
}

void SymbolTabButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isChecked()) {
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), style_.cornerRadius, style_.cornerRadius);
        painter.fillPath(plate, whiteAt(0.12));
    }
    const QColor ink = isChecked() ? QColor(Qt::white) : whiteAt(style_.dimmed);
    const int size = style_.symbolSize;
    painter.drawPixmap(QPointF((width() - size) / 2.0, style_.padding), Symbols::pixmap(symbol_, size, ink, devicePixelRatioF()));
    painter.setFont(font());
    painter.setPen(ink);
    const QFontMetrics metrics(font());
    const QRect titleArea(0, style_.padding + size + style_.gap, width(), metrics.height());
    painter.drawText(titleArea, Qt::AlignHCenter | Qt::AlignTop, metrics.elidedText(text(), Qt::ElideRight, width()));
}
