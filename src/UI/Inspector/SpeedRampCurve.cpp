/*
 * Turns a speed ramp into points on a small canvas and paints them as a curve with keyframe dots.
 * setRamp() stores the ramp and the fallback speed and asks for a repaint. paintEvent() then calls
 * speedRampPlot() afresh with canvasSize(), so no computed points are kept between paints. The
 * points count from the canvas corner, which is why the painter is shifted by the inset before
 * they are drawn.
 */
#include "UI/Inspector/SpeedRampCurve.h"

#include "UI/Design/Brand.h"
#include "UI/Design/StyleKit.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kInset = 4;

// The height fraction of a speed: 4 and above at the top, 0.25 and below at the bottom.
double heightFraction(double speed) { return 1 - (std::clamp(speed, 0.25, 4.0) - 0.25) / 3.75; }

} // namespace

std::optional<SpeedRampPlot> speedRampPlot(const KeyframeTrack<double>& ramp, double speed, QSizeF size)
{
    const std::vector<Keyframe<double>>& keys = ramp.keyframes();
    if (keys.size() < 2)
        return std::nullopt;
    const double w = size.width();
    const double h = size.height();
    const double t0 = keys.front().time.seconds;
    // The first and last keyframes set the time span, so the keys are taken to be in time order.
    // The floor of 0.01 s keeps the division below finite when all keys share one time.
    const double span = std::max(keys.back().time.seconds - t0, 0.01);

    SpeedRampPlot plot;
    // Normal speed gives 1 - 0.75 / 3.75 = 0.8, so on a canvas 72 high the line lies at y = 57.6.
    plot.normalSpeedY = heightFraction(1.0) * h;
    // A width of 201 gives 100 segments and 101 points; a width of 3 would give one segment and is
    // raised to two.
    const int segments = std::max(static_cast<int>(std::floor(w / 2)), 2);
    plot.curve.reserve(static_cast<std::size_t>(segments) + 1);
    for (int i = 0; i <= segments; ++i) {
        const double f = static_cast<double>(i) / segments;
        const double value = ramp.value(ProjectTime{t0 + span * f}, speed);
        plot.curve.emplace_back(f * w, heightFraction(value) * h);
    }
    for (const Keyframe<double>& key : keys)
        plot.keyframes.emplace_back((key.time.seconds - t0) / span * w, heightFraction(key.value) * h);
    return plot;
}

SpeedRampCurve::SpeedRampCurve(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SpeedRampCurve"));
    setFixedHeight(80);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SpeedRampCurve::setRamp(const KeyframeTrack<double>& ramp, double speed)
{
    ramp_ = ramp;
    speed_ = speed;
    update();
}

QSizeF SpeedRampCurve::canvasSize() const { return QSizeF(width() - 2 * kInset, height() - 2 * kInset); }

void SpeedRampCurve::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(plate, whiteAt(0.04));
    painter.setClipPath(plate);
    painter.setPen(QPen(whiteAt(0.10), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);

    const std::optional<SpeedRampPlot> plot = speedRampPlot(ramp_, speed_, canvasSize());
    // With fewer than two keyframes the empty plate, already painted, is all that shows.
    if (!plot)
        return;
    painter.translate(kInset, kInset);
    QPen dashed(whiteAt(0.15), 1);
    dashed.setDashPattern({4, 4});
    painter.setPen(dashed);
    painter.drawLine(QPointF(0, plot->normalSpeedY), QPointF(canvasSize().width(), plot->normalSpeedY));

    QPainterPath curve;
    curve.moveTo(plot->curve.front());
    for (std::size_t i = 1; i < plot->curve.size(); ++i)
        curve.lineTo(plot->curve[i]);
    painter.setPen(QPen(Brand::primary(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(curve);

    painter.setPen(QPen(Brand::primary(), 1.5));
    painter.setBrush(Qt::white);
    for (const QPointF& dot : plot->keyframes)
        painter.drawEllipse(QRectF(dot.x() - 4, dot.y() - 4, 8, 8));
}
