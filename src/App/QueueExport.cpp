#include "App/QueueExport.h"

#include "App/ClipAnalyses.h"
#include "Export/ExportQueue.h"

#include <QPointer>

namespace {

// Holds the queue and, while the clips are reframed, the bundle weakly: a project closed
// meanwhile was not reframed, and its movie would not be the one asked for.
QCoro::Task<> queueWhenReframed(QPointer<ExportQueue> queue, std::weak_ptr<ProjectBundle> bundle,
                                ExportConfiguration configuration, QCoro::Task<bool> reframing)
{
    const bool reframed = co_await std::move(reframing);
    const std::shared_ptr<ProjectBundle> still = bundle.lock();
    if (reframed && still && queue)
        queue->enqueue(still, configuration);
}

}   // namespace

void queueExport(ProjectSession& session, ExportQueue& queue, std::shared_ptr<ProjectBundle> bundle,
                 ExportConfiguration configuration, std::optional<ExportReframing> reframing)
{
    if (!reframing) {
        queue.enqueue(std::move(bundle), configuration);
        return;
    }
    const QSizeF shape = configuration.preset.size();
    QCoro::Task<bool> reframed = ClipAnalyses::autoRecomposeAll(session, std::move(reframing->recompose), bundle,
                                                                 shape.width() / shape.height(), reframing->strategy);
    (void)queueWhenReframed(&queue, bundle, std::move(configuration), std::move(reframed));
}
