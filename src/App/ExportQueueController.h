#pragma once

#include <QMetaObject>
#include <QPointer>

class ExportQueue;

// The controller of the floating export-queue panel, as the root state and the editor's
// queue indicator see it; it follows the linked queue's signals. Every call comes on the main thread, returns at once and never fails.
class ExportQueueController {
public:
    virtual ~ExportQueueController();

    // A job was added: show the panel for this queue and cancel a pending auto-hide.
    virtual void notifyJobEnqueued(ExportQueue& queue) = 0;
    // No pending job is left: hide the panel after a delay unless it is pinned.
    virtual void scheduleAutoHide() = 0;

    // Cancels a pending auto-hide and shows the panel for `queue` (made on first use),
    // fading in when animated; a visible panel is only placed again.
    virtual void show(ExportQueue& queue, bool animated) = 0;
    // Takes the panel off the screen (fading out when animated) and cancels a pending
    // auto-hide; a panel the user pinned stays unless forced. Nothing without a panel.
    virtual void hide(bool animated, bool force) = 0;
    virtual bool isPanelVisible() const = 0;

    // The queue the panel shows, held weakly; the root state sets it once. From then on the
    // queue's jobEnqueued() shows the panel and its ranDry() schedules the auto-hide.
    ExportQueue* queue() const;
    void setQueue(ExportQueue* queue);

    // The editor's export indicator was pressed: a visible panel goes (even pinned),
    // otherwise it is shown for the linked queue; nothing before a queue is linked.
    void indicatorClicked();

private:
    QPointer<ExportQueue> queue_;
    QMetaObject::Connection enqueued_;
    QMetaObject::Connection ranDry_;
};
