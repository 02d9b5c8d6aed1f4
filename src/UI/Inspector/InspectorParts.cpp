/*
 * Provides a helper that empties a column layout from an index on, and a button that paints a
 * symbol above its title on a rounded plate. The tile's size hint and its painting add up the same
 * symbol size, spacing and font height, so a change to one has to be made in the other. A title
 * too wide for the tile is first shrunk by fittedTitleFont() and then elided in paintEvent().
 */
#include "UI/Inspector/InspectorParts.h"

#include "UI/Design/Symbols.h"
#include "UI/Design/StyleKit.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

void dropWidgets(QVBoxLayout& column, int from)
{
    // Removing an item moves the later ones up, so from stays the index to take: five items and
    // from 2 take three. takeAt() hands over the item, hence the delete, while its widget goes
    // later in case one of its signals is still running.
    while (column.count() > from) {
        QLayoutItem* item = column.takeAt(from);
        if (QWidget* old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }
}

SymbolTile::SymbolTile(std::string_view symbol, const QString& title, Style style, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), style_(std::move(style))
{
    setText(title);
    setToolTip(title);
    setAccessibleName(title);
    setFont(style_.titleFont);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize SymbolTile::sizeHint() const
{
    const QFontMetricsF metrics(style_.titleFont);
    const double height = style_.verticalPadding * 2 + style_.symbolSize + style_.spacing + metrics.height();
    // The hint leaves 12 beside the title while painting takes 8, so at the hinted width the title
    // keeps its full size.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 12, static_cast<int>(std::ceil(height))};
}

QSize SymbolTile::minimumSizeHint() const { return {24, sizeHint().height()}; }

QFont SymbolTile::fittedTitleFont(double width) const
{
    QFont font = style_.titleFont;
    const double natural = QFontMetricsF(font).horizontalAdvance(text());
    if (natural <= width || natural <= 0)
        return font;
    // A title 100 wide in 80 gives 0.8, so 20 pixels become 16; in 50 the factor stops at 0.75, or
    // 15 pixels, and eliding does the rest.
    const double scale = std::max(0.75, width / natural);
    font.setPixelSize(std::max(1, static_cast<int>(std::floor(QFontInfo(style_.titleFont).pixelSize() * scale))));
    return font;
}

void SymbolTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool checked = isCheckable() && isChecked();
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(plate, checked ? style_.checkedFill : style_.fill);
    // Set after the plate is filled, so a disabled tile dims its symbol and title but not the
    // plate.
    if (!isEnabled())
        painter.setOpacity(0.4);

    const QColor ink = checked ? style_.checkedInk : style_.ink;
    const double inner = width() - 8;
    const QFont titleFont = fittedTitleFont(inner);
    const QFontMetricsF metrics(titleFont);
    const double block = style_.symbolSize + style_.spacing + metrics.height();
    const double top = (height() - block) / 2;
    painter.drawPixmap(QPointF((width() - style_.symbolSize) / 2, top),
                       Symbols::pixmap(symbol_, style_.symbolSize, ink, devicePixelRatioF()));
    painter.setFont(titleFont);
    painter.setPen(ink);
    const QRectF titleArea(4, top + style_.symbolSize + style_.spacing, inner, metrics.height());
    painter.drawText(titleArea, Qt::AlignHCenter | Qt::AlignTop, metrics.elidedText(text(), Qt::ElideRight, inner));
}
