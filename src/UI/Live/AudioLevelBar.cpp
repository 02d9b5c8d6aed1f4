/*
 * Keeps the last reading and paints it as a rounded track with a coloured fill over it;
 * setReading() only stores the values and schedules the repaint.
 */
#include "UI/Live/AudioLevelBar.h"

#include "UI/Live/AudioLevel.h"
#include "UI/Live/LiveStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

QPainterPath roundedBar(const QRectF& box)
{
    QPainterPath shape;
    shape.addRoundedRect(box, 2, 2);
    return shape;
}

} // namespace

AudioLevelBar::AudioLevelBar(QWidget* parent) : QWidget(parent) { setFixedSize(barWidth, barHeight); }

void AudioLevelBar::setReading(double level, double peak, bool muted)
{
    // An unchanged reading schedules no repaint.
    if (level == level_ && peak == peak_ && muted == muted_)
        return;
    level_ = level;
    peak_ = peak;
    muted_ = muted;
    update();
}

// Level 0.1 is -20 dB, a fraction of 2/3, so about 53 of the 80 pixels.
double AudioLevelBar::fillWidth() const { return barWidth * std::min(levelFillFraction(level_), 1.0); }

QColor AudioLevelBar::fillColor() const { return levelColor(level_); }

void AudioLevelBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before both fills, so muting dims track and fill alike.
    painter.setOpacity(opacity());
    painter.fillPath(roundedBar(QRectF(0, 0, barWidth, barHeight)), whiteAt(0.1));
    const double width = fillWidth();
    if (width > 0)
        painter.fillPath(roundedBar(QRectF(0, 0, width, barHeight)), fillColor());
}
