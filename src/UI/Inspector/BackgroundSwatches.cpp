/*
 * Provides the self-painted chips and gradient tiles of the background panel and the grid that
 * places the tiles. The checked state is what the painting reads to highlight the clip's current
 * choice. SwatchGrid lays out its tiles by hand: heightForWidth tells the parent layout how tall
 * it must be, and resizeEvent then places the tiles, so both must count columns the same way.
 */
#include "UI/Inspector/BackgroundSwatches.h"

#include "UI/Design/Brand.h"
#include "UI/Design/StyleKit.h"
#include "UI/Design/SystemFont.h"
#include "UI/Inspector/BackgroundInspector.h"
#include "UI/Localization/LocalizedFormat.h"
#include "UI/Localization/LocalizedText.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

// ---- KindChip

KindChip::KindChip(const QString& label)
{
    setCheckable(true);   // checked: the clip's kind, set on every refresh
    setText(label);
    setAccessibleName(label);
    setFont(systemFont(TextRole::caption2, FontDesign::standard, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize KindChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Adds 8 pixels at each side and 5 above and below the label: text of 40 by 14 gives a chip of
    // 56 by 24.
    return {metrics.horizontalAdvance(text()) + 16, metrics.height() + 10};
}

void KindChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 6, 6);
    QColor fill = Brand::primary();
    fill.setAlphaF(0.7f);
    painter.fillPath(plate, isChecked() ? fill : whiteAt(0.06));
    painter.setPen(isChecked() ? QColor(Qt::white) : whiteAt(0.55));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- GradientSwatch

GradientSwatch::GradientSwatch(const PresetGradient& preset) : gradient_(preset.gradient)
{
    setCheckable(true);   // checked: the clip's background, set on every refresh
    const QString name = QString::fromStdString(preset.name);
    setText(name);
    setAccessibleName(localizedFormat(localizedString("inspector.bg.gradient.a11y"), preset.name));
    setAccessibleDescription(localizedText("inspector.bg.gradient.a11y.hint"));
    setToolTip(name);
    setFont(systemFont(TextRole::caption2, FontDesign::standard, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // A tile of 50, a gap of 6 and one line of text. paintEvent uses the same numbers, starting
    // the name at 56, so they must change together.
    setFixedHeight(50 + 6 + QFontMetrics(font()).height());
}

void GradientSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, width(), 50);
    paintGradientTile(painter, tile, gradient_);
    const double border = isChecked() ? 2 : 1;
    QPainterPath inside;
    // A pen is centred on its path, so the path moves in by half the border to keep the stroke
    // inside the tile. A border of 2 gives an inset of 1 and a radius of 7, following the tile's
    // outer radius of 8.
    inside.addRoundedRect(tile.adjusted(border / 2, border / 2, -border / 2, -border / 2), 8 - border / 2, 8 - border / 2);
    painter.setPen(QPen(isChecked() ? QColor(Qt::white) : whiteAt(0.1), border));
    painter.drawPath(inside);
    painter.setPen(whiteAt(0.7));
    painter.setFont(font());
    painter.drawText(QRectF(0, 56, width(), height() - 56), Qt::AlignHCenter | Qt::AlignTop,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, width()));
}

// ---- SwatchGrid

void SwatchGrid::add(QWidget* tile)
{
    // The grid becomes the tile's Qt parent and so deletes it; tiles_ only records the order of
    // placement.
    tile->setParent(this);
    tiles_.push_back(tile);
}

int SwatchGrid::heightForWidth(int width) const
{
    // Rounds up to whole rows: 8 tiles in 3 columns give (8 + 3 - 1) / 3 = 3 rows with 2 gaps
    // between them. With no tiles the height is 0, not minus one gap.
    const int rows = (static_cast<int>(tiles_.size()) + columns(width) - 1) / columns(width);
    return rows == 0 ? 0 : rows * tileHeight() + (rows - 1) * kGap;
}

void SwatchGrid::resizeEvent(QResizeEvent*)
{
    const int count = columns(width());
    // Tiles share the width left after the gaps, up to 100 each. If the gap were 10, 3 columns in
    // 350 would get 110, capped to 100; they use 320, leaving 15 on the left.
    const int tileWidth = std::min(100, (width() - (count - 1) * kGap) / count);
    const int used = count * tileWidth + (count - 1) * kGap;
    const int left = (width() - used) / 2;   // cells centred
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        // Fills row by row: with 3 columns, tile 4 lands in row 1, column 1, counted from 0.
        const int row = static_cast<int>(i) / count;
        const int column = static_cast<int>(i) % count;
        tiles_[i]->setGeometry(left + column * (tileWidth + kGap), row * (tileHeight() + kGap), tileWidth, tileHeight());
    }
}
