#pragma once

#include "UI/Live/LiveClientAccess.h"
#include "UI/Controls/RoundedPanel.h"

class LiveState;
class QPushButton;

// The stream and record buttons. Starting asks OBS at once; stopping only asks the screen
// to confirm (stopStreamRequested, stopRecordRequested). The buttons change only when OBS
// reports the new output state.
class LiveControlBar : public RoundedPanel {
    Q_OBJECT
public:
    LiveControlBar(LiveState& state, EnsureLiveClient ensureClient, QWidget* parent = nullptr);

    QPushButton* streamButton() const { return stream_; }
    QPushButton* recordButton() const { return record_; }

signals:
    void stopStreamRequested();
    void stopRecordRequested();

private:
    void showStatus();
    void streamPressed();
    void recordPressed();

    LiveState& state_;
    EnsureLiveClient ensureClient_;
    QPushButton* stream_ = nullptr;
    QPushButton* record_ = nullptr;
};
