#pragma once

#include "Math/ProjectTime.h"

#include "App/AppError.h"
#include "App/MediaImport.h"

#include <QList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;

// Files dropped on the editor's work area, sorted by their name's extension alone (in
// lower case): nothing else about a file is looked at before its import checks it.
namespace MediaDrop {

// The import a file goes to; none when neither kind takes its extension (a folder or a
// file without one included).
std::optional<MediaKind> kindOf(const QUrl& file);

struct Plan {
    QList<QUrl> videos;   // in drop order
    QList<QUrl> audios;
    // Files were dropped and none of them is taken.
    bool onlyUnsupported = false;
};
Plan plan(const QList<QUrl>& files);

// The alert of a drop that brought nothing to import; its one action opens the video
// import dialog of `state` (nothing once that root state is gone).
AppError unsupportedFileError(AppState& state);

// Imports the videos, then the audios at `playhead` (each an "Import Media" step of its own),
// or, when nothing dropped is taken, shows the unsupported-file alert. Files the plan skips
// are skipped silently when something else was imported.
QCoro::Task<void> importFiles(AppState& state, QList<QUrl> files, ProjectTime playhead);

} // namespace MediaDrop
