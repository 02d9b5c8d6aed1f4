/*
 * Draws its title as bare text, with no frame or background, brighter while pressed.
 */
#include "UI/Welcome/RecentsClearButton.h"

#include "UI/Design/StyleKit.h"
#include "UI/Design/SystemFont.h"

#include <QPainter>

#include <cmath>

RecentsClearButton::RecentsClearButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setFont(systemFont(TextRole::caption, FontDesign::standard, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab, but a mouse click does not move the focus here.
    setFocusPolicy(Qt::TabFocus);
}

QSize RecentsClearButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounded up, with 4 pixels to spare across, so the centred title is not cut at the edges.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 4)), static_cast<int>(std::ceil(metrics.height()))};
}

void RecentsClearButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(whiteAt(isDown() ? 0.6 : 0.4));
    painter.drawText(rect(), Qt::AlignCenter, text());
}
