#pragma once

#include "Export/ExportQueue.h"
#include "UI/Controls/RoundedPanel.h"

#include <QPointer>

class Announcer;
class ElidedLabel;
class QGraphicsOpacityEffect;
class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QToolButton;

// One job: status symbol, name and status line, cancel or reveal, a progress bar while it
// renders, the failure message. Announces the job's completion or failure when it
// changes to that state after the row was first drawn.
class JobRow final : public RoundedPanel {
public:
    JobRow(ExportQueue& queue, Announcer& announcer, QWidget* parent);

    void setJob(const ExportQueue::Job& job);

private:
    static constexpr int progressSteps = 1000;

    void showState();
    void trailingAction();

    QPointer<ExportQueue> queue_;
    Announcer& announcer_;
    ExportQueue::Job job_;
    bool drawn_ = false;
    QLabel* icon_ = nullptr;
    ElidedLabel* name_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QToolButton* button_ = nullptr;
    QProgressBar* progress_ = nullptr;
    ElidedLabel* error_ = nullptr;
    QGraphicsOpacityEffect* pulse_ = nullptr;
    QPropertyAnimation* pulseAnimation_ = nullptr;
};
