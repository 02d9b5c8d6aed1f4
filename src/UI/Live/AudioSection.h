#pragma once

#include "UI/Live/LiveClientAccess.h"
#include "UI/Controls/RoundedPanel.h"

#include <vector>

class AudioMeterRow;
class LiveState;
class QVBoxLayout;

// The audio inputs OBS reports, one meter row each in the live state's order, under the
// heading "Audio Inputs". It follows the inputs, their levels and their mute states; the
// mute button asks OBS to toggle the input, and the row changes only when OBS reports it.
class AudioSection : public RoundedPanel {
    Q_OBJECT
public:
    AudioSection(LiveState& state, EnsureLiveClient ensureClient, QWidget* parent = nullptr);

    const std::vector<AudioMeterRow*>& rows() const { return rows_; }

private:
    void rebuildRows();
    void showReadings();
    void showMuteStates();

    LiveState& state_;
    EnsureLiveClient ensureClient_;
    QVBoxLayout* column_ = nullptr;
    std::vector<AudioMeterRow*> rows_;
};
