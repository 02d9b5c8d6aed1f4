#pragma once

#include "Export/ExportQueue.h"
#include "UI/Accessibility/AccessibleValue.h"

#include <QAbstractButton>
#include <QPointer>

#include <optional>
#include <vector>

class ExportQueueController;
class QVariantAnimation;

// What the indicator shows of a job list: the exports waiting or running, and how far
// the running one is.
struct ExportQueueIndicatorModel {
    int activeCount = 0;
    std::optional<double> runningProgress;   // 0 to 1; none while nothing runs

    // The pending jobs plus the running one; finished jobs do not count.
    static ExportQueueIndicatorModel of(const std::vector<ExportQueue::Job>& jobs);
    // "Export queue (empty)", "Export queue (3 active)"; the tooltip and the screen
    // readers' value.
    QString helpText() const;
    // The progress arc's clockwise sweep from the top, in degrees; none without one.
    std::optional<double> arcDegrees() const;

    bool operator==(const ExportQueueIndicatorModel&) const = default;
};

// The editor toolbar's round export button: the queue's active count as a red badge, the
// running export's progress as a ring that fills clockwise from the top. A press shows
// the export queue panel, or hides it when it is on screen (even pinned). It changes
// nothing in the queue.
class ExportQueueIndicator : public QAbstractButton, public AccessibleValue {
    Q_OBJECT
public:
    static constexpr QSize frameSize{40, 28};

    ExportQueueIndicator(ExportQueue& queue, ExportQueueController* controller, QWidget* parent = nullptr);

    const ExportQueueIndicatorModel& model() const { return model_; }
    QString accessibleValue() const override { return model_.helpText(); }
    QSize sizeHint() const override { return frameSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    QPointer<ExportQueue> queue_;
    ExportQueueIndicatorModel model_;
    double shownProgress_ = 0;   // the arc as drawn, moving toward the model's progress
    QVariantAnimation* progressAnimation_;
};
