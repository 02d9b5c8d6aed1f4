#pragma once

#include "Analysis/AutoRecompose.h"

#include <qcoro/qcorotask.h>

#include <memory>

class ProjectBundle;
class ProjectSession;

// Reframes every clip of the bundle's project that has a recording, one after another,
// with one engine for the run, and stores each result as that clip's zoom track through
// the project session: one undo step "Auto-Recompose" for the run while nothing else is
// done meanwhile (no step once another project is open). The clip list is read once, at the start; a
// result goes to the first clip that still has the clip's id. Movie and cursor paths
// resolve inside the bundle only: a path that would leave it counts as unreadable. A clip
// the engine cannot read keeps its track; nothing is reported. Main thread.
QCoro::Task<> applyAutoRecompose(ProjectSession& session, std::shared_ptr<ProjectBundle> bundle, double targetAspect,
                                 AutoRecompose::Strategy strategy);
