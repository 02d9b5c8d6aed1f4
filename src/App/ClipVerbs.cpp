/*
 * Turns changes of the open project's clips into edits of the project session, each under its own
 * step name. Checks that should leave no undo step behind, such as a missing project, a trim
 * without effect or a split that hits no clip, are made before the session is asked to edit. The
 * ripple choice is settled at construction and steers how far a change, trim, move or deletion
 * reaches beyond its own clip.
 */
#include "App/ClipVerbs.h"

#include "App/AppState.h"
#include "App/ProjectSession.h"
#include "App/UserPreferences.h"
#include "Document/ProjectBundle.h"
#include "Document/TimeMap.h"
#include "Strings/StringCatalog.h"

#include <algorithm>
#include <string>

namespace {

// The pointer leads into the project's clip vector, so it holds only until clips are added,
// removed or reordered. Null when no clip has the id.
Clip* clipVerbsFind(Project& project, const Uuid& id)
{
    std::vector<Clip>& clips = project.timeline.clips;
    const auto found = std::find_if(clips.begin(), clips.end(), [&id](const Clip& clip) { return clip.id == id; });
    return found != clips.end() ? &*found : nullptr;
}

std::string clipVerbsStepName(std::string_view key, std::string_view english)
{
    return std::string(localizedString(key, english));
}

std::string clipVerbsTrackFlagName(ClipEdits::TrackFlag flag)
{
    switch (flag) {
    case ClipEdits::TrackFlag::muted: return clipVerbsStepName("undo.muteTrack", "Mute Track");
    case ClipEdits::TrackFlag::locked: return clipVerbsStepName("undo.lockTrack", "Lock Track");
    case ClipEdits::TrackFlag::visible: return clipVerbsStepName("undo.hideTrack", "Show or Hide Track");
    }
    // Reached only by a value outside the enumeration, which gets an empty step name.
    return {};
}

// Without a settings store, ripple counts as on.
Ripple clipVerbsUserRipple(const AppState& state)
{
    const UserSettings* defaults = state.environment().defaults;
    return defaults == nullptr || UserPreferences::rippleEdit(*defaults) ? Ripple::on : Ripple::off;
}

} // namespace

// Reads the switch once: an object kept for longer does not notice when the user flips it.
ClipVerbs::ClipVerbs(AppState& state)
    : ClipVerbs(state.session(), clipVerbsUserRipple(state))
{
}

Result<void, EditError> ClipVerbs::change(const Uuid& clipID, const UndoStep& step, const std::function<void(Clip&)>& change)
{
    return session_.edit(step.name, step.group, plainEdit([&](Project& project) {
        Clip* clip = clipVerbsFind(project, clipID);
        if (clip == nullptr)
            return;
        // The end, the row and a whole copy are taken before the callback runs, since it may alter
        // any of them. A clip that ended at 10 s and ends at 8 s afterwards gives a delta of -2,
        // applied to its old row from 10 s on.
        const double oldEnd = ClipEdits::clipEnd(*clip);
        const std::int64_t row = clip->trackIndex;
        const Clip before = *clip;
        change(*clip);
        // Needs the clip both as it was and as it is, hence the copy above.
        keepOverlaysOnScreen(before, *clip);
        // The clip may have changed its row too: the room it left on its old row is what closes.
        const double delta = ClipEdits::clipEnd(*clip) - oldEnd;
        if (ripple_ == Ripple::on)
            (void)ClipEdits::rippleRow(project.timeline, row, oldEnd, delta, clipID);
    }));
}

Result<void, EditError> ClipVerbs::trim(const Uuid& clipID, ClipEdge edge, double deltaSeconds)
{
    const std::shared_ptr<ProjectBundle>& bundle = session_.bundle();
    if (!bundle)
        return {};
    // A reference to the live project: the trim is worked out on a copy, and both the trim and the
    // ripple measure against this unchanged state.
    const Project& before = bundle->project();
    Project trimmed = before;
    ClipEdits::applyTrimPreview(trimmed, before, clipID, edge == ClipEdge::start, deltaSeconds);
    if (ripple_ == Ripple::on)
        (void)ClipEdits::ripple(trimmed, before, clipID);
    // Compares whole projects, so a trim that its limits bring back to nothing records no step.
    if (trimmed == before)
        return {};
    // The edit replaces the whole project with the copy and moves it out, so the function can
    // serve a single call and must run before `trimmed` goes out of scope.
    return session_.edit(edge == ClipEdge::start ? clipVerbsStepName("undo.trimClipStart", "Trim Clip Start")
                                                 : clipVerbsStepName("undo.trimClipEnd", "Trim Clip End"),
                         plainEdit([&trimmed](Project& project) { project = std::move(trimmed); }));
}

Result<void, EditError> ClipVerbs::move(const Uuid& clipID, const ClipEdits::ClipPlacement& placement)
{
    return session_.edit(clipVerbsStepName("undo.moveClip", "Move Clip"), [&](Project& project) {
        ClipEdits::placeClip(project.timeline, clipID, placement, ripple_ == Ripple::on);
    });
}

Result<void, EditError> ClipVerbs::remove(const Uuid& clipID)
{
    return session_.edit(clipVerbsStepName("undo.deleteClip", "Delete Clip"), [&](Project& project) {
        (void)ClipEdits::deleteClip(project.timeline, clipID, ripple_ == Ripple::on);
    });
}

Result<std::optional<Uuid>, EditError> ClipVerbs::splitAt(double t)
{
    const std::shared_ptr<ProjectBundle>& bundle = session_.bundle();
    if (!bundle)
        return std::optional<Uuid>{};
    const Clip* clip = ClipEdits::clipToSplit(bundle->project().timeline, t);
    if (clip == nullptr)
        return std::optional<Uuid>{};
    // Copied out because the split changes the clip list that `clip` points into.
    const Uuid id = clip->id;
    // The new clip's id is made here rather than in the edit, so that it can be answered once the
    // step succeeds.
    const Uuid second = Uuid::random();
    const Result<void, EditError> split =
        session_.edit(clipVerbsStepName("undo.splitClip", "Split Clip"),
                      [&](Project& project) { ClipEdits::splitClip(project.timeline, id, t, second); });
    if (!split)
        return fail(split.error());
    return std::optional<Uuid>{second};
}

Result<void, EditError> ClipVerbs::toggleTrack(std::size_t index, ClipEdits::TrackFlag flag)
{
    const std::shared_ptr<ProjectBundle>& bundle = session_.bundle();
    // The index is unsigned, so the upper bound is enough: with 3 rows, 0 to 2 pass.
    if (!bundle || index >= bundle->project().timeline.tracks.size())
        return {};
    return session_.edit(clipVerbsTrackFlagName(flag), [&](Project& project) { (void)ClipEdits::toggleTrackFlag(project, index, flag); });
}
