/*
 * Applies a caller's change to one clip of the open project through the same verb as the
 * inspector, as one undo step, and turns a refused edit into an ApiError.
 */
#include "App/AppStateAPI.h"

#include "App/AppState.h"
#include "App/ClipVerbs.h"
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
    // Checked ahead of the verb so that an unknown id answers clipNotFound instead of the conflict
    // given for refused edits.
    if (std::none_of(clips.begin(), clips.end(), holds))
        return fail(ApiError::clipNotFound(id));
    // The inspector's verb: a new length ripples as the user's switch says. A locked row refuses it.
    const Result<void, EditError> edited = ClipVerbs(state_).change(id, step, change);
    if (!edited)
        return fail(ApiError::conflict(edited.error().message));
    return {};
}
