/*
 * Draws a rounded capsule behind one row that holds a symbol and a text label.
 */
#include "UI/Sheets/SilenceSummaryPill.h"

#include "UI/Design/StyleKit.h"
#include "UI/Design/SystemFont.h"
#include "UI/Sheets/SheetChrome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

SilenceSummaryPill::SilenceSummaryPill(std::string_view symbol, QLabel*& label, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(5);
    row->addWidget(new SheetDecoration(symbol, 10, whiteAt(0.65), this));
    // The label starts empty and is handed out through the caller's pointer, which is set once
    // construction ends; the pill itself keeps no reference to it.
    label = textLabel({}, systemFont(TextRole::caption, FontDesign::standard, QFont::Medium), whiteAt(0.65), this);
    row->addWidget(label);
}

void SilenceSummaryPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(whiteAt(0.08));
    // A radius of half the height makes both ends semicircles: 24 high gives 12.
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}
