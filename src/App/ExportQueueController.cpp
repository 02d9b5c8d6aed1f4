/*
 * Ties the panel to one queue's signals and turns a press of the indicator into showing or hiding.
 */
#include "App/ExportQueueController.h"

#include "Export/ExportQueue.h"

// The connections have the queue as their context but capture `this`, so they must be cut before
// the controller goes.
ExportQueueController::~ExportQueueController()
{
    QObject::disconnect(enqueued_);
    QObject::disconnect(ranDry_);
}

ExportQueue* ExportQueueController::queue() const { return queue_.data(); }

void ExportQueueController::setQueue(ExportQueue* queue)
{
    QObject::disconnect(enqueued_);
    QObject::disconnect(ranDry_);
    queue_ = queue;
    if (!queue)
        return;
    enqueued_ = QObject::connect(queue, &ExportQueue::jobEnqueued, queue, [this, queue] { notifyJobEnqueued(*queue); });
    ranDry_ = QObject::connect(queue, &ExportQueue::ranDry, queue, [this] { scheduleAutoHide(); });
}

void ExportQueueController::indicatorClicked()
{
    ExportQueue* linked = queue();
    if (!linked)
        return;
    if (isPanelVisible())
        hide(true, true);
    else
        show(*linked, true);
}
