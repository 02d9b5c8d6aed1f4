#include "App/SilenceRemovalEdit.h"

#include "App/AppState.h"
#include "Document/ProjectBundle.h"

SilenceRemovalEdit SilenceRemovalEdit::apply(AppState& state, const std::shared_ptr<ProjectBundle>& bundle,
                                             const Uuid& clipID,
                                             const std::vector<SilenceDetector::SilentRegion>& regions,
                                             const std::set<Uuid>& selected)
{
    if (!bundle || state.currentBundle() != bundle)
        return {Outcome::otherProject, std::nullopt};
    const Clip* clip = bundle->project().timeline.clip(clipID);
    if (!clip)
        return {};
    std::optional<SilenceRemoval> removal = SilenceRemoval::plan(*clip, regions, selected);
    if (!removal)
        return {};
    // Refused only on a locked row.
    const Result<void, EditError> edited =
        state.session().edit(undoName, [&](Project& project) { removal->apply(project, clipID); });
    if (!edited)
        return {Outcome::refused, std::nullopt, edited.error().message};
    return {Outcome::edited, std::move(removal), {}};
}
