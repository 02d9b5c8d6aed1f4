#include "App/QueueExport.h"

#include "App/AutoRecomposeRun.h"
#include "Export/ExportQueue.h"

#include <QPointer>

namespace {

// Holds the bundle and the queue (weakly) past the caller.
QCoro::Task<> reframeThenQueue(ProjectSession& session, QPointer<ExportQueue> queue, std::shared_ptr<ProjectBundle> bundle,
                               ExportConfiguration configuration, ExportReframing reframing)
{
    const QSizeF shape = configuration.preset.size();
    co_await applyAutoRecompose(session, bundle, shape.width() / shape.height(), reframing.strategy,
                                std::move(reframing.recompose));
    if (queue)
        queue->enqueue(bundle, configuration);
}

}   // namespace

void queueExport(ProjectSession& session, ExportQueue& queue, std::shared_ptr<ProjectBundle> bundle,
                 ExportConfiguration configuration, std::optional<ExportReframing> reframing)
{
    if (!reframing) {
        queue.enqueue(std::move(bundle), configuration);
        return;
    }
    reframeThenQueue(session, &queue, std::move(bundle), std::move(configuration), std::move(*reframing));
}
