/*
 * Draws one checkable segment: a coloured plate behind white text while checked, dimmer text alone
 * otherwise. It holds no rule about its neighbours; that is left to the button group it is put
 * into.
 */
#include "UI/Controls/SegmentButton.h"

#include "UI/Design/Brand.h"
#include "UI/Design/StyleKit.h"
#include "UI/Design/SystemFont.h"

#include <QPainter>
#include <QPainterPath>

SegmentButton::SegmentButton(const QString& label)
{
    setCheckable(true);
    setText(label);
    setAccessibleName(label);
    setFont(systemFont(TextRole::caption, FontDesign::standard, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Expanding lets the segments share the width of their row, while the height stays at the size
    // hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SegmentButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 16, metrics.height() + 8};
}

void SegmentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isChecked()) {
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
        painter.fillPath(plate, Brand::primary());
    }
    painter.setPen(isChecked() ? QColor(Qt::white) : whiteAt(0.7));
    painter.setFont(font());
    // Leaves 3 pixels free at each side, so a label too long for its segment ends in an ellipsis
    // before the plate's edge.
    painter.drawText(rect(), Qt::AlignCenter, QFontMetrics(font()).elidedText(text(), Qt::ElideRight, width() - 6));
}
