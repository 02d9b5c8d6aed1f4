#pragma once

#include <QColor>
#include <QWidget>

// One channel's meter, 80 × 12: a track and a fill from the leading edge as wide as the
// level's fill fraction, capped at the track, in the level's colour; everything at 30 %
// while the input is muted. The peak is kept but not drawn.
class AudioLevelBar : public QWidget {
public:
    static constexpr int barWidth = 80;
    static constexpr int barHeight = 12;

    explicit AudioLevelBar(QWidget* parent = nullptr);

    void setReading(double level, double peak, bool muted);
    double level() const { return level_; }
    double peak() const { return peak_; }
    bool isMuted() const { return muted_; }

    double fillWidth() const;
    QColor fillColor() const;
    double opacity() const { return muted_ ? 0.3 : 1.0; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double level_ = 0;
    double peak_ = 0;
    bool muted_ = false;
};
