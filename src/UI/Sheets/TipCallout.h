#pragma once

#include <QColor>
#include <QWidget>

// The help's call-out box behind a tip, in the desktop's standard yellow.
class TipCallout : public QWidget {
public:
    using QWidget::QWidget;

    // The desktop's standard yellow at an opacity, also for the tip's bulb.
    static QColor yellow(double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;
};
