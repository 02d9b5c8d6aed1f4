#include "App/AppStateAPI.h"

#include "App/AppState.h"
#include "Document/ProjectBundle.h"

#include <algorithm>

Result<void, ApiError> AppStateAPI::apiUpdateClip(const Uuid& id, const UndoStep& step,
                                                  const std::function<void(Clip&)>& change)
{
    ProjectBundle* bundle = state_.currentBundle().get();
    if (!bundle)
        return fail(ApiError::noProjectOpen());
    const auto holds = [&id](const Clip& clip) { return clip.id == id; };
    const std::vector<Clip>& clips = bundle->project().timeline.clips;
    if (std::none_of(clips.begin(), clips.end(), holds))
        return fail(ApiError::clipNotFound(id));
    // One change observers see once; the bundle schedules its save. A locked row refuses it.
    const Result<void, EditError> edited = state_.session().edit(step.name, step.group, plainEdit([&](Project& project) {
        const auto clip = std::find_if(project.timeline.clips.begin(), project.timeline.clips.end(), holds);
        if (clip != project.timeline.clips.end())
            change(*clip);
    }));
    if (!edited)
        return fail(ApiError::conflict(edited.error().message));
    return {};
}
