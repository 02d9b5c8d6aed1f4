/*
 * Links the controller to a queue and makes a click on the indicator toggle the panel; with no
 * linked queue the click does nothing.
 */
#include "Export/ExportQueueController.h"

#include "Export/ExportQueue.h"

ExportQueueController::~ExportQueueController() = default;

ExportQueue* ExportQueueController::queue() const { return queue_.data(); }

void ExportQueueController::setQueue(ExportQueue* queue) { queue_ = queue; }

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
