/*
 * Paints the cell to the left of the ruler: a plain background, a faint line down the right edge
 * and a localized caption, at a fixed height equal to the ruler's.
 */
#include "UI/Timeline/TracksCorner.h"

#include "UI/Design/Brand.h"
#include "UI/Design/StyleKit.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Timeline/TimelineGeometry.h"

#include <QPainter>

TracksCorner::TracksCorner()
{
    setObjectName(QStringLiteral("TimelineCorner"));
    setFixedHeight(static_cast<int>(TimelineMetrics::rulerHeight));
}

void TracksCorner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Brand::background());
    painter.fillRect(QRect(width() - 1, 0, 1, height()), whiteAt(0.08));
    painter.setFont(systemFont(TextRole::caption2, FontDesign::standard, QFont::DemiBold));
    painter.setPen(whiteAt(0.5));
    // The right inset of 1 keeps the text's rectangle off the edge line.
    painter.drawText(rect().adjusted(12, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter, localizedText("timeline.widget.tracks"));
}
