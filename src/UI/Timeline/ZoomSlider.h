#pragma once

#include <QSlider>

// The timeline's zoom slider: a continuous value in pixels per second (held in thousandths,
// so 99.9 stays 99.9), read out as "99 px/s".
class ZoomSlider : public QSlider {
    Q_OBJECT
public:
    explicit ZoomSlider(double minimum, double maximum, QWidget* parent = nullptr);

    double pixelsPerSecond() const;
    // Moves the knob without announcing a change.
    void showPixelsPerSecond(double pixelsPerSecond);
    // The whole pixels per second, then " px/s".
    QString accessibleValue() const;

signals:
    // The user moved the knob.
    void pixelsPerSecondChosen(double pixelsPerSecond);
};
