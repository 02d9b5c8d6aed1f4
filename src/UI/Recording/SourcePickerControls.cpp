/*
 * Small hand-painted controls for the source picker, drawn with QPainter in white at varying
 * opacity. Each one fixes its own size or reports it from its font, and leaves what a click means
 * to the owner. State comes from outside: setLoading() swaps the refresh symbol for a spinner, and
 * a tab's checked state is set by its owner.
 */
#include "UI/Recording/SourcePickerControls.h"

#include "UI/Controls/ActivitySpinner.h"
#include "UI/Design/StyleKit.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

// ---- SymbolLinkButton

SymbolLinkButton::SymbolLinkButton(const char* symbol, const QString& text, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol)
{
    setText(text);
    setFont(systemFont(TextRole::body));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize SymbolLinkButton::sizeHint() const
{
    // Must agree with paintEvent(): a symbol of 0.7 of the line height, a gap of 6, then the text,
    // with 2 spare after rounding.
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.height() * 0.7 + 6 + metrics.horizontalAdvance(text()) + 2)),
            static_cast<int>(std::ceil(metrics.height()))};
}

void SymbolLinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(font());
    const double symbol = metrics.height() * 0.7;
    const QColor color = whiteAt(isDown() ? 0.5 : 0.7);
    painter.drawPixmap(QPointF(0, (height() - symbol) / 2), Symbols::pixmap(symbol_, symbol, color, devicePixelRatioF()));
    painter.setPen(color);
    painter.setFont(font());
    painter.drawText(QRectF(symbol + 6, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- RefreshButton

RefreshButton::RefreshButton(QWidget* parent) : QAbstractButton(parent), spinner_(new ActivitySpinner(14, whiteAt(0.7), this))
{
    setFixedSize(22, 22);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // 14 wide in a button of 22 leaves 4 on either side; the symbol of 16 leaves 3.
    spinner_->move(4, 4);
    spinner_->hide();
}

void RefreshButton::setLoading(bool loading)
{
    // Disabled while loading, so a second click can't start another reload.
    setEnabled(!loading);
    spinner_->setVisible(loading);
    update();
}

bool RefreshButton::isSpinning() const { return spinner_->isVisible(); }

void RefreshButton::paintEvent(QPaintEvent*)
{
    // The spinner is a child that paints itself, so the symbol must stay away beneath it.
    if (spinner_->isVisible())
        return;
    QPainter painter(this);
    painter.drawPixmap(QPointF(3, 3), Symbols::pixmap("arrow.clockwise", 16, whiteAt(0.7), devicePixelRatioF()));
}

// ---- FilterTab

FilterTab::FilterTab(const QString& label, QWidget* parent) : QAbstractButton(parent)
{
    setText(label);
    // A click leaves the state as it is, because nextCheckState() does nothing; the owner has to
    // call setChecked().
    setCheckable(true);   // heard as selected when current
    setFont(systemFont(TextRole::body, FontDesign::standard, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(label);
}

QSize FilterTab::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The text is centred, so this leaves 14 on either side and 8 above and below.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 28)), static_cast<int>(std::ceil(metrics.height() + 16))};
}

void FilterTab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isChecked()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, whiteAt(0.15));
    }
    painter.setFont(font());
    painter.setPen(isChecked() ? QColor(Qt::white) : whiteAt(0.55));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- FilledArea

void FilledArea::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), color_); }
