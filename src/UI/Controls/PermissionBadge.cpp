/*
 * Paints a symbol centred on a faint rounded plate of fixed size.
 */
#include "UI/Controls/PermissionBadge.h"

#include "UI/Design/StyleKit.h"
#include "UI/Design/Symbols.h"

#include <QPainter>
#include <QPainterPath>

PermissionBadge::PermissionBadge(std::string icon, QWidget* parent) : QWidget(parent), icon_(std::move(icon))
{
    setFixedSize(40, 40);
}

void PermissionBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(plate, whiteAt(0.06));
    const double side = 20;
    // The 20-pixel symbol starts at (40 - 20) / 2 = 10 on both axes, and is requested at the
    // screen's pixel ratio to stay sharp on dense displays.
    painter.drawPixmap(QPointF((width() - side) / 2, (height() - side) / 2),
                       Symbols::pixmap(icon_, side, whiteAt(0.85), devicePixelRatioF()));
}
