/*
 * Draws an on/off plate whose state is set from outside. A click only emits the button's signals:
 * setOn alone changes on_, then renews the tooltip, announces the new value and repaints.
 * paintEvent and accessibleValue both read on_, so what is seen and what is read aloud agree.
 */
#include "UI/Editor/RippleSwitch.h"

#include "UI/Design/Brand.h"
#include "UI/Design/StyleKit.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

RippleSwitch::RippleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("RippleSwitch"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(localizedText("editor.toolbar.rippleEdit", "Ripple edit"));
}

void RippleSwitch::setOn(bool on)
{
    // on_ starts as true, so a first setOn(true) would look like no change and leave the tooltip
    // unset; shown_ lets that first call through.
    if (shown_ && on == on_)
        return;
    shown_ = true;
    on_ = on;
    // Deletes and speed changes ripple too, not only trims: the tip says all three.
    setToolTip(localizedText(on ? "editor.toolbar.ripple.onTip" : "editor.toolbar.ripple.offTip"));
    announceAccessibleValue(*this);
    update();
}

QString RippleSwitch::accessibleValue() const
{
    return on_ ? localizedText("editor.toolbar.on", "On") : localizedText("editor.toolbar.off", "Off");
}

QSize RippleSwitch::sizeHint() const
{
    const QFontMetrics metrics(textFont());
    // The paddings must match paintEvent's: 8 at the sides, 4 above and below, 4 between icon and
    // text. A text 40 wide and 14 high gives 72 by 22.
    return QSize(8 + iconSize + 4 + metrics.horizontalAdvance(text()) + 8, 4 + std::max(iconSize, metrics.height()) + 4);
}

void RippleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor plate = on_ ? Brand::primary() : whiteAt(0.05);
    if (on_)
        plate.setAlphaF(0.15f);
    const QColor ink = on_ ? Brand::primary() : whiteAt(0.45);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(shape, plate);
    const QRect content = rect().adjusted(8, 4, -8, -4);
    // QRect's centre rounds down. At height 22 the content rows 4 to 17 give 10, so adding 1 finds
    // the true middle, 11, and the 12 pixel icon starts at 5.
    painter.drawPixmap(QPointF(content.left(), content.center().y() + 1 - iconSize / 2.0),
                       Symbols::pixmap("arrow.left.arrow.right", iconSize, ink, devicePixelRatioF()));
    painter.setFont(textFont());
    painter.setPen(ink);
    painter.drawText(content.adjusted(iconSize + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

QFont RippleSwitch::textFont() { return systemFont(TextRole::caption2, FontDesign::standard, QFont::DemiBold); }
