#include "App/AppState.h"

#include "App/ProjectEdit.h"
#include "Document/ProjectBundle.h"
#include "Support/Log.h"

#include <QPointer>

namespace {

const Log recordingDefaultsLog{"AppState"};

} // namespace

void AppState::autoZoomNewRecording(const std::shared_ptr<ProjectBundle>& bundle, Uuid clipID)
{
    const Clip* clip = bundle->project().timeline.clip(clipID);
    if (!clip)
        return;
    const QPointer<AppState> alive(this);
    // Held weakly: the continuation's copy may be let go on the worker that finished, and a
    // bundle must end on the main thread, where its save timer lives.
    const std::weak_ptr<ProjectBundle> weakBundle = bundle;
    environment_.analyses.generateAutoZoom(*clip, bundle->url())
        .then(this, [this, alive, weakBundle, clipID](Result<ZoomTrack, AutoZoomError> track) {
            const std::shared_ptr<ProjectBundle> bundle = weakBundle.lock();
            if (!alive || !bundle)
                return;
            if (!track) {
                // The clip keeps its zoom; the Zoom tab's Auto-Zoom says why when run by hand.
                recordingDefaultsLog.info("Auto-zoom of a new recording found nothing: {}", track.error().message());
                return;
            }
            if (track->count() == 0)
                return;
            (void)session_.edit(*bundle, "Auto-Zoom", plainEdit([&](Project& project) {
                for (Clip& edited : project.timeline.clips)
                    if (edited.id == clipID)
                        edited.zoomTrack = *track;
            }));
        });
}
