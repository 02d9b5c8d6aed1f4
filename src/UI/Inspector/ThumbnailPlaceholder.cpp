/*
 * Paints a faint picture symbol in the middle of a rounded square of fixed size, with nothing to
 * load or update.
 */
#include "UI/Inspector/ThumbnailPlaceholder.h"

#include "UI/Design/StyleKit.h"
#include "UI/Design/Symbols.h"

#include <QPainter>
#include <QPainterPath>

ThumbnailPlaceholder::ThumbnailPlaceholder(QWidget* parent) : QWidget(parent) { setFixedSize(side, side); }

void ThumbnailPlaceholder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(square, whiteAt(0.05));
    const QPixmap symbol = Symbols::pixmap("photo", 16, whiteAt(0.3), devicePixelRatioF());
    // Centres the 16-point symbol: (36 - 16) / 2 leaves 10 points on each side.
    painter.drawPixmap(QPointF((width() - 16) / 2.0, (height() - 16) / 2.0), symbol);
}
