#pragma once

#include "Document/KeyframeTrack.h"

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <optional>
#include <vector>

// What the ramp box draws in a canvas of `size`: the dashed line of normal speed, the ramp
// sampled once per two points of width (at least two segments) with `speed` where the track
// has no value, and one dot per keyframe. Speeds are drawn between 0.25 (bottom edge) and
// 4 (top edge). Nothing under two keyframes.
struct SpeedRampPlot {
    double normalSpeedY = 0;
    std::vector<QPointF> curve;
    std::vector<QPointF> keyframes;   // the dots' centres, in stored order
};
std::optional<SpeedRampPlot> speedRampPlot(const KeyframeTrack<double>& ramp, double speed, QSizeF size);

// The ramp box: the plot on a faint rounded plate, 4 points inside its border.
class SpeedRampCurve final : public QWidget {
public:
    explicit SpeedRampCurve(QWidget* parent = nullptr);

    void setRamp(const KeyframeTrack<double>& ramp, double speed);
    const KeyframeTrack<double>& ramp() const { return ramp_; }
    // The canvas inside the 4-point inset, in which speedRampPlot() draws.
    QSizeF canvasSize() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KeyframeTrack<double> ramp_;
    double speed_ = 1;
};
