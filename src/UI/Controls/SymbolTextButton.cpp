/*
 * Draws a filled button with a symbol and a text, and keeps its drop shadow in step with the
 * enabled state. drawnOpacity() is the one source for the dimming: paintEvent() uses it for the
 * face and applyShadow() for the shadow's colour. The size comes from sizeHint(), which the fixed
 * size policy makes binding in layouts.
 */
#include "UI/Controls/SymbolTextButton.h"

#include "UI/Design/Symbols.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

SymbolTextButton::SymbolTextButton(Style style, const QString& text, QWidget* parent)
    : QAbstractButton(parent), style_(std::move(style))
{
    setText(text);
    setFont(style_.font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    applyShadow();
}

double SymbolTextButton::drawnOpacity() const { return isEnabled() ? 1.0 : style_.disabledOpacity; }

QSize SymbolTextButton::sizeHint() const
{
    const QFontMetricsF metrics(style_.font);
    const double symbol = metrics.height() * 0.8;
    const double width = style_.padding.left() + symbol + style_.spacing + metrics.horizontalAdvance(text())
                         + style_.padding.right();
    const double height = style_.padding.top() + metrics.height() + style_.padding.bottom();
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void SymbolTextButton::changeEvent(QEvent* event)
{
    // The shadow belongs to a separate effect object, so a repaint alone would leave it with the
    // opacity of the previous state.
    if (event->type() == QEvent::EnabledChange) {
        applyShadow();
        update();
    }
    QAbstractButton::changeEvent(event);
}

void SymbolTextButton::applyShadow()
{
    if (!style_.shadow)
        return;
    // The effect is made on the first call and reused later; the widget owns it once it is set.
    auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsDropShadowEffect(this);
        setGraphicsEffect(effect);
    }
    QColor color = style_.shadow->color;
    // Starts from the style's colour each time, so repeated changes do not add up: an alpha of 0.5
    // becomes 0.2 when disabled at 0.4, and 0.5 again when enabled.
    color.setAlphaF(color.alphaF() * static_cast<float>(drawnOpacity()));
    effect->setColor(color);
    effect->setBlurRadius(style_.shadow->blurRadius);
    effect->setOffset(style_.shadow->offset);
}

void SymbolTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawnOpacity());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), style_.cornerRadius, style_.cornerRadius);
    painter.fillPath(shape, isDown() ? style_.fill.darker(115) : style_.fill);

    const QFontMetricsF metrics(style_.font);
    const double symbol = metrics.height() * 0.8;
    const double contentWidth = symbol + style_.spacing + metrics.horizontalAdvance(text());
    // The padding counts only in the size hint; here the symbol and text are centred in whatever
    // width the button has. The symbol's scale of 0.8 has to match sizeHint().
    const double left = (width() - contentWidth) / 2;
    const double middle = height() / 2.0;
    painter.drawPixmap(QPointF(left, middle - symbol / 2),
                       Symbols::pixmap(style_.symbol, symbol, style_.foreground, devicePixelRatioF()));
    painter.setFont(style_.font);
    painter.setPen(style_.foreground);
    painter.drawText(QRectF(left + symbol + style_.spacing, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}
