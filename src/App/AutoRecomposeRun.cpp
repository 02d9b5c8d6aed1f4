/*
 * Walks a project's clips one at a time: each clip's cursor track is read on a pool thread, the
 * engine then answers, and the result is written before the next clip starts. The project can
 * change during each await, so the loop works from a copy of the clips and finds the target again
 * by id.
 */
#include "App/AutoRecomposeRun.h"

#include "App/ProjectSession.h"
#include "App/UndoStep.h"
#include "Document/ClipMediaPaths.h"
#include "Tracks/RecordingTrackBound.h"
#include "Document/Project.h"
#include "Document/ProjectBundle.h"
#include "Strings/StringCatalog.h"

#include <qcoro/qcorofuture.h>

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

QFuture<std::optional<CursorTrack>> reframingCursorOf(std::filesystem::path bundleFolder, Clip clip)
{
    // The lambda owns its folder and clip, so the worker shares nothing with the project being
    // edited on the main thread.
    return QtConcurrent::run([bundleFolder = std::move(bundleFolder), clip = std::move(clip)]() -> std::optional<CursorTrack> {
        if (!clip.sourceCursorPath)
            return std::nullopt;
        const std::optional<std::filesystem::path> file = resolveBundleMediaPath(bundleFolder, *clip.sourceCursorPath);
        if (!file)
            return std::nullopt;
        Result<CursorTrack, TrackError> track = CursorTrack::read(*file, recordingTrackBound(clip, bundleFolder));
        if (!track)
            return std::nullopt;
        return std::move(*track);
    });
}

QCoro::Task<> applyAutoRecompose(ProjectSession& session, std::shared_ptr<ProjectBundle> bundle, double targetAspect,
                                 AutoRecompose::Strategy strategy, AnalysisEngines::Recompose recompose)
{
    if (!bundle)
        co_return;
    // Drawn once before the loop, so the edits of all clips carry the same group.
    const std::uint64_t group = UndoStep::newGroup();
    const std::string stepName(localizedString("undo.autoRecompose", "Auto-Recompose"));
    const std::vector<Clip> clips = bundle->project().timeline.clips;
    for (const Clip& clip : clips) {
        if (clip.sourceVideoPath.empty())
            continue;
        const std::optional<std::filesystem::path> movie = bundle->mediaPath(clip.sourceVideoPath);
        if (!movie)
            continue;
        // Futures are awaited from named variables: GCC 12 mishandles temporaries in a co_await.
        QFuture<std::optional<CursorTrack>> reading = reframingCursorOf(bundle->folder(), clip);
        // An empty cursor is no reason to skip the clip: it goes to the engine as it is.
        std::optional<CursorTrack> cursor = co_await reading;
        const Result<KeyframeTrack<NormalizedRect>, VideoAnalysisError> result =
            co_await recompose(*movie, targetAspect, std::move(cursor), clip.sourceSize, strategy);
        if (!result)
            continue;
        (void)session.edit(*bundle, stepName, group, plainEdit([&](Project& project) {
            std::vector<Clip>& current = project.timeline.clips;
            // When the clip was deleted meanwhile, nothing matches and the project is left as it
            // is.
            const auto same = std::find_if(current.begin(), current.end(), [&](const Clip& c) { return c.id == clip.id; });
            if (same != current.end())
                same->zoomTrack = *result;
        }));
    }
}
