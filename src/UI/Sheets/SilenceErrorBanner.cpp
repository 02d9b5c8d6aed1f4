/*
 * Draws a tinted rounded box with a warning mark and a wrapping message. The message starts empty
 * and is handed back through the constructor's reference argument, so the caller sets its text and
 * decides when the box is visible.
 */
#include "UI/Sheets/SilenceErrorBanner.h"

#include "UI/Controls/WrappedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Design/SystemFont.h"
#include "UI/Sheets/SheetChrome.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

// Opacity runs from 0 to 1 and is scaled to Qt's alpha range, so 0.1 becomes 26.
QColor silenceBannerYellow(double opacity)
{
    return QColor(255, 204, 0, qRound(opacity * 255));
}

} // namespace

SilenceErrorBanner::SilenceErrorBanner(WrappedText*& text, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("silenceBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    row->addWidget(new SheetDecoration("exclamationmark.triangle.fill", 13, silenceBannerYellow(1), this), 0, Qt::AlignTop);
    // The banner owns this widget, so the caller's pointer is good only while the banner lives.
    text = new WrappedText({}, systemFont(TextRole::caption), whiteAt(0.7), 0, WrappedText::Role::text, this);
    text->setObjectName(QStringLiteral("silenceBannerText"));
    row->addWidget(text, 1);
}

void SilenceErrorBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(silenceBannerYellow(0.1));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}
