#pragma once

#include "App/AnalysisEngines.h"
#include "Export/ExportConfiguration.h"

#include <memory>
#include <optional>

class ExportQueue;
class ProjectBundle;
class ProjectSession;

// Reframing every clip for the export's shape before the job is queued.
struct ExportReframing {
    AutoRecompose::Strategy strategy = AutoRecompose::Strategy::followCursor;
    AnalysisEngines::Recompose recompose = AnalysisEngines::real().recompose;
};

// Queues an export of `bundle`: the one way the export sheet and the automation API put a
// job in the queue. Without `reframing` the job is queued before this returns. With it,
// every clip is first reframed for the preset's shape (width over height) through
// `session` (ClipAnalyses::autoRecomposeAll), and the job is queued after the last clip
// unless the queue is gone or the project was closed by then; this returns at once. Main
// thread.
void queueExport(ProjectSession& session, ExportQueue& queue, std::shared_ptr<ProjectBundle> bundle,
                 ExportConfiguration configuration, std::optional<ExportReframing> reframing = std::nullopt);
