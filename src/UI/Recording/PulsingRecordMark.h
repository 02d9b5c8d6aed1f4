#pragma once

#include <QSequentialAnimationGroup>
#include <QVariantAnimation>
#include <QWidget>

// The recording mark: a red dot inside a thin red ring that swells to 1.4 times its size
// and back, 1.4 s each way, for as long as the mark is shown. The recording screen's
// large mark adds a glow and a record symbol; the panel's small one has neither. Hidden
// from accessibility (the time beside it speaks for it).
class PulsingRecordMark : public QWidget {
    Q_OBJECT
public:
    struct Style {
        double ringDiameter = 0;
        double ringWidth = 2;
        double ringOpacity = 0.4;
        double dotDiameter = 0;
        double glowRadius = 0;   // none when 0
        double symbolSize = 0;   // no symbol when 0
    };
    static constexpr double pulseScale = 1.4;

    explicit PulsingRecordMark(Style style, QWidget* parent = nullptr);

    // The ring's scale now, 1 to 1.4.
    double ringScale() const { return ringScale_; }
    bool isPulsing() const { return pulse_.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Style style_;
    double ringScale_ = 1.0;
    QSequentialAnimationGroup pulse_;
};
