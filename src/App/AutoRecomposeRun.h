#pragma once

#include "App/AnalysisEngines.h"

#include <qcoro/qcorotask.h>

#include <QFuture>

#include <filesystem>
#include <memory>
#include <optional>

class ProjectBundle;
class ProjectSession;

// The clip's cursor track as a reframing reads it: none when it has no file, the file lies
// outside the bundle, cannot be read, does not decode or is more than the recording can
// explain. Opens the clip's movie for that bound, so it runs on a worker; the future may
// complete there.
QFuture<std::optional<CursorTrack>> reframingCursorOf(std::filesystem::path bundleFolder, Clip clip);

// Reframes every clip of the bundle's project that has a recording, one after another,
// with `recompose` (the root state's engine), and stores each result as that clip's zoom
// track through the project session: one undo step "Auto-Recompose" for the run while
// nothing else is done meanwhile (no step once another project is open). The clip list is
// read once, at the start; a result goes to the first clip that still has the clip's id.
// Movie and cursor paths resolve inside the bundle only: a path that would leave it counts
// as unreadable. A clip the engine cannot read keeps its track; nothing is reported. Main
// thread.
QCoro::Task<> applyAutoRecompose(ProjectSession& session, std::shared_ptr<ProjectBundle> bundle, double targetAspect,
                                 AutoRecompose::Strategy strategy,
                                 AnalysisEngines::Recompose recompose = AnalysisEngines::real().recompose);
