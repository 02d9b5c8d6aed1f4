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
    // The edit cannot fail; there is nothing to report.
    (void)state.performEdit(undoName, [&](Project& project) { removal->apply(project, clipID); });
    return {Outcome::edited, std::move(removal)};
}
