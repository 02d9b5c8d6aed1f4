#pragma once

#include "UI/Controls/RoundedPanel.h"

class QLabel;

// "REC" on a capsule of the standard red: OBS is recording. It shows no time.
class RecordingBadge : public RoundedPanel {
    Q_OBJECT
public:
    explicit RecordingBadge(QWidget* parent = nullptr);
};

// "LIVE" on a destructive capsule, with the elapsed streaming time when it is known.
class LiveBadge : public RoundedPanel {
    Q_OBJECT
public:
    explicit LiveBadge(QWidget* parent = nullptr);
    // Empty: no time shown.
    void setElapsed(const QString& elapsed);
    QString elapsed() const;

private:
    QLabel* time_ = nullptr;
};
