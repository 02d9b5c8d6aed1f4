/*
 * Paints a symbol, a text and a pill-shaped switch from left to right. The size hint and the
 * painting each work out the same measurements, so a change to the symbol's scale or to a gap's
 * use belongs in both. The checked state kept by QAbstractButton picks the pill's colour and the
 * knob's side.
 */
#include "UI/Controls/SymbolSwitch.h"

#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Design/StyleKit.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double kSymbolGap = 6;
constexpr double kSwitchGap = 8;
constexpr QSizeF kTrack{26, 15};

}   // namespace

SymbolSwitch::SymbolSwitch(std::string symbol, const QString& text, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol))
{
    setText(text);
    setCheckable(true);
    setFont(systemFont(TextRole::callout, FontDesign::standard, QFont::Normal));
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the switch but a click does not focus it, so clicking brings up no focus ring.
    setFocusPolicy(Qt::TabFocus);
}

QSize SymbolSwitch::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const double symbol = metrics.height() * 0.9;
    // A line height of 20 and a text 50 wide give 18 + 6 + 50 + 8 + 26 + 2 = 110. The last 2 is
    // room for the path of the focus ring, which runs 2 outside the track.
    const double width = symbol + kSymbolGap + metrics.horizontalAdvance(text()) + kSwitchGap + kTrack.width() + 2;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(std::max(metrics.height(), kTrack.height()) + 4))};
}

void SymbolSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(font());
    const double middle = height() / 2.0;
    const double symbol = metrics.height() * 0.9;
    const QColor label = whiteAt(0.85);
    painter.drawPixmap(QPointF(0, middle - symbol / 2), Symbols::pixmap(symbol_, symbol, label, devicePixelRatioF()));
    const double textLeft = symbol + kSymbolGap;
    const double textWidth = metrics.horizontalAdvance(text());
    painter.setFont(font());
    painter.setPen(label);
    painter.drawText(QRectF(textLeft, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());

    const QRectF track(textLeft + textWidth + kSwitchGap, middle - kTrack.height() / 2, kTrack.width(), kTrack.height());
    QPainterPath pill;
    pill.addRoundedRect(track, track.height() / 2, track.height() / 2);
    painter.fillPath(pill, isChecked() ? Brand::primary() : whiteAt(0.2));
    const double knob = track.height() - 3;
    // The knob is 15 - 3 = 12 across with 1.5 free around it: it starts 1.5 into the track when
    // off and 26 - 1.5 - 12 = 12.5 when on.
    const double knobX = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(knobX, track.top() + 1.5, knob, knob));
    if (hasFocus()) {
        painter.setPen(QPen(Brand::primary(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), track.height() / 2 + 2, track.height() / 2 + 2);
    }
}
