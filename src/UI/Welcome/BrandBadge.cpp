/*
 * Paints a gradient disc with a centred white symbol. The glow is a drop shadow effect on the
 * widget, which Qt derives from whatever paintEvent draws, so the painting code does nothing for
 * it.
 */
#include "UI/Welcome/BrandBadge.h"

#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>

BrandBadge::BrandBadge(int diameter, double symbolSide, Glow glow, QWidget* parent)
    : QWidget(parent), symbolSide_(symbolSide)
{
    setFixedSize(diameter, diameter);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(glow.color);
    shadow->setBlurRadius(glow.blurRadius);
    shadow->setOffset(0, glow.downward);
    setGraphicsEffect(shadow);
}

void BrandBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, width(), height());
    gradient.setColorAt(0, Brand::primary());
    gradient.setColorAt(1, Brand::accent());
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(rect());
    // Centres the symbol: a side of 30 in a badge of 64 starts at (17, 17).
    painter.drawPixmap(QPointF((width() - symbolSide_) / 2, (height() - symbolSide_) / 2),
                       Symbols::pixmap("video.fill", symbolSide_, Qt::white, devicePixelRatioF()));
}
