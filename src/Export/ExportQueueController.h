#pragma once

class ExportQueue;

// The controller of the floating export-queue panel, as the queue sees it. Both calls
// come on the main thread, return at once and never fail.
class ExportQueueController {
public:
    virtual ~ExportQueueController() = default;
    // A job was added: show the panel for this queue and cancel a pending auto-hide.
    virtual void notifyJobEnqueued(ExportQueue& queue) = 0;
    // No pending job is left: hide the panel after a delay unless it is pinned.
    virtual void scheduleAutoHide() = 0;
};
