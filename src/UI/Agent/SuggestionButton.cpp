/*
 * Draws a one-line button with an arrow icon before its text, and works out the sizes a layout may
 * give it. Measuring and painting share the same horizontal parts: 12 of margin, the icon, 8 of
 * gap, the text, 12 of margin. A change to one of these numbers has to be made in both size hints
 * and in the painting, or the text is cut too early or leaves a gap.
 */
#include "UI/Agent/SuggestionButton.h"

#include "UI/Design/Brand.h"
#include "UI/Design/StyleKit.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"

#include <QPainter>

#include <algorithm>

namespace {

// The arrow's side: the caption's size in pixels.
int suggestionIconSide() { return QFontInfo(systemFont(TextRole::caption)).pixelSize(); }

} // namespace

SuggestionButton::SuggestionButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setFont(systemFont(TextRole::caption));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setObjectName(QStringLiteral("SuggestionButton"));
    // Narrower when the sidebar takes room: the text is cut at the end of its line.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// Keeps 40 pixels for the text: with an icon of 11 the least width is 12 + 11 + 8 + 40 + 12 = 83.
QSize SuggestionButton::minimumSizeHint() const { return {12 + suggestionIconSide() + 8 + 40 + 12, sizeHint().height()}; }

QSize SuggestionButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int icon = suggestionIconSide();
    // A pixel to spare, so the text is not elided by rounding.
    return {12 + icon + 8 + metrics.horizontalAdvance(text()) + 1 + 12, std::max(icon, metrics.height()) + 16};
}

void SuggestionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(hasFocus() ? Brand::primary() : whiteAt(0.08), 1));
    painter.setBrush(whiteAt(isDown() ? 0.08 : 0.04));
    // The half-pixel inset puts the 1-pixel outline wholly inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const int icon = suggestionIconSide();
    painter.drawPixmap(QPointF(12, (height() - icon) / 2.0),
                       Symbols::pixmap("arrow.right.circle.fill", icon, withOpacity(Brand::primary(), 0.6), devicePixelRatioF()));
    painter.setPen(whiteAt(0.6));
    painter.setFont(font());
    const QRect textArea = rect().adjusted(12 + icon + 8, 0, -12, 0);
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, textArea.width()));
}
