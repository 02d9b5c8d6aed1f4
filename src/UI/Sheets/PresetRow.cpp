/*
 * Paints one choosable line: a highlight and filled mark when checked, an empty mark otherwise,
 * then the text. The constructor fixes the height from the font, and painting reads only the
 * checked state and fixed offsets.
 */
#include "UI/Sheets/PresetRow.h"

#include "UI/Design/Brand.h"
#include "UI/Design/StyleKit.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"

#include <QPainter>
#include <QPainterPath>

PresetRow::PresetRow(const QString& label, QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("presetRow"));
    setCheckable(true);
    // Checking one row does not uncheck its neighbours, so whoever holds the rows has to keep the
    // choice single.
    setAutoExclusive(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setText(label);
    setAccessibleName(text());
    setFont(systemFont(TextRole::caption, FontDesign::standard, QFont::Medium));
    // Measured after setFont, since the height follows the caption font.
    setFixedHeight(fontMetrics().height() + 16);
}

QSize PresetRow::sizeHint() const { return {200, fontMetrics().height() + 16}; }

void PresetRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isChecked()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, whiteAt(0.06));
    }
    const double glyph = 14;
    const QPixmap mark = Symbols::pixmap(isChecked() ? "largecircle.fill.circle" : "circle", glyph,
                                         isChecked() ? Brand::primary() : whiteAt(0.4), devicePixelRatioF());
    painter.drawPixmap(QPointF(12, (height() - glyph) / 2), mark);
    painter.setPen(whiteAt(0.85));
    // The text starts at 34: the inset of 12, the mark of 14 and a gap of 8.
    painter.drawText(QRect(12 + 14 + 8, 0, width() - 34, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
