#pragma once

#include <QWidget>

#include <string>
#include <vector>

class AudioLevelBar;
class QLabel;
class QToolButton;

// One OBS audio input: its mute button, its name and a bar for each of its first two
// channels. It shows what it is given; a press of the mute button only reports
// muteTapped().
class AudioMeterRow : public QWidget {
    Q_OBJECT
public:
    static constexpr std::size_t maxBars = 2;

    explicit AudioMeterRow(std::string name, QWidget* parent = nullptr);

    const std::string& name() const { return name_; }
    // Levels and peaks per channel, linear; a missing peak counts as 0.
    void setReading(std::vector<double> levels, std::vector<double> peaks);
    void setMuted(bool muted);
    bool isMuted() const { return muted_; }

    const std::vector<AudioLevelBar*>& bars() const { return bars_; }
    QToolButton* muteButton() const { return muteButton_; }
    QLabel* nameLabel() const { return nameLabel_; }

signals:
    void muteTapped();

private:
    void refresh();

    std::string name_;
    std::vector<double> levels_;
    std::vector<double> peaks_;
    bool muted_ = false;
    QToolButton* muteButton_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    std::vector<AudioLevelBar*> bars_;
};
