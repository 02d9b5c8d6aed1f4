/*
 * Supplies the text and symbol widgets for the agent's views, and the trimming of long messages.
 * shownMessageText() bounds the text and adds break points, and a word-wrapping label can then fit
 * it to a narrow width. The symbol button paints itself from its current state on each repaint.
 */
#include "UI/Agent/AgentStyle.h"

#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"

#include <QLabel>

#include <algorithm>
#include <QPainter>

#include <cmath>

AgentWrappedLabel::AgentWrappedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setCursor(Qt::IBeamCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets a layout ask for the height at the width it gives; the one-line minimum below counts on
    // that.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize AgentWrappedLabel::minimumSizeHint() const
{
    return {QLabel::minimumSizeHint().width(), fontMetrics().height()};
}

QString shownMessageText(const QString& content)
{
    constexpr qsizetype kMaxCharacters = 10'000;
    constexpr int kMaxLines = 200;
    constexpr int kLongestRun = 40;
    QString shown;
    // Room for the kept text, 10,000 / 40 = 250 break points and the ellipsis.
    shown.reserve(std::min(content.size(), kMaxCharacters) + kMaxCharacters / kLongestRun + 1);
    int lines = 1;
    int run = 0;
    bool cut = false;
    for (qsizetype i = 0; i < content.size(); ++i) {
        const QChar c = content.at(i);
        // Tested before the character is copied: the 200th newline raises `lines` to 201 and is
        // itself dropped.
        if (i >= kMaxCharacters || (c == u'\n' && ++lines > kMaxLines)) {
            cut = true;
            break;
        }
        // In an unbroken word the 41st character gets a break before it and counts as the first of
        // a new run. A low surrogate waits for the next character, so no pair is split.
        if (c.isSpace()) {
            run = 0;
        } else if (++run > kLongestRun && !c.isLowSurrogate()) {
            shown += QChar(0x200B);   // zero-width space: a place to break the line
            run = 1;
        }
        shown += c;
    }
    if (cut)
        shown += QChar(0x2026);
    return shown;
}

AgentSymbolButton::AgentSymbolButton(std::string_view symbol, double size, const QColor& color,
                                     const QColor& disabledColor, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), size_(size), color_(color), disabledColor_(disabledColor)
{
    // Leaves at least 2 pixels around the symbol for the focus outline: size 14.5 gives 15 + 4 =
    // 19.
    const int side = static_cast<int>(std::ceil(size)) + 4;
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void AgentSymbolButton::setSymbol(std::string_view symbol)
{
    // Only a view is kept, so the characters must outlive the button, as a literal's do.
    symbol_ = symbol;
    update();
}

QColor AgentSymbolButton::shownColor() const
{
    return isEnabled() ? color_ : disabledColor_;
}

void AgentSymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = shownColor();
    if (isDown())
        color = color.lighter(130);
    painter.drawPixmap(QPointF((width() - size_) / 2, (height() - size_) / 2),
                       Symbols::pixmap(symbol_, size_, color, devicePixelRatioF()));
    if (hasFocus()) {
        painter.setPen(QPen(Brand::primary(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
}
