#pragma once

#include "App/ProjectEdit.h"
#include "App/UndoStep.h"
#include "Document/ClipEdits.h"
#include "Document/Uuid.h"

#include <cstddef>
#include <functional>
#include <optional>

class AppState;
class ProjectSession;
struct Clip;

// Whether a change of a clip's length moves the clips after it.
enum class Ripple { off, on };

// Which edge of a clip a trim drags.
enum class ClipEdge { start, end };

// The user's changes of the open project's clips, one verb per change, whichever door asks
// for it: the inspector, the timeline and the editor's commands, the automation interface
// and the assistant's tools. So a change comes out the same from every door.
//
// Each verb is one undo step through the project session, named by `step` where the verb
// takes one and by the verb otherwise, and is refused whole (its error says why) when it
// would change a clip of a locked row. The ripple choice is data given when the verbs are
// made; made from the root state, it is the user's ripple switch (UserPreferences) as it
// stands at that moment. Nothing happens without an open project. Main thread only.
class ClipVerbs {
public:
    ClipVerbs(ProjectSession& session, Ripple ripple) : session_(session), ripple_(ripple) {}
    // The root state's session, rippling as the user's switch says now.
    explicit ClipVerbs(AppState& state);

    Ripple ripple() const { return ripple_; }

    // Changes the clip in place: its look, its speed or ramp, any setting of its own (the
    // inspector's panels, the automation interface's clip routes, the assistant's clip
    // tools). When the change
    // alters the clip's length and ripple is on, the later clips of its row follow its end
    // (a faster clip leaves no gap, a slower one runs into nothing). A clip the project does
    // not have: nothing changes, the step is still recorded.
    Result<void, EditError> change(const Uuid& clipID, const UndoStep& step, const std::function<void(Clip&)>& change);
    // Moves one edge by `deltaSeconds` of timeline time ("Trim Clip Start", "Trim Clip
    // End"): the start edge keeps the end in place, each edge keeps 0.1 s of source. With
    // ripple on, a trim that moves the clip's end moves every clip that started at or after
    // its old end by as much, on every row. No step when it changes nothing.
    Result<void, EditError> trim(const Uuid& clipID, ClipEdge edge, double deltaSeconds);
    // Puts the clip at `placement` ("Move Clip"); a step also when it lands where it was.
    Result<void, EditError> move(const Uuid& clipID, const ClipEdits::ClipPlacement& placement);
    // Deletes the clip ("Delete Clip"); with ripple on, the later clips of its row close the
    // room it took. A clip the project does not have: the step is still recorded.
    Result<void, EditError> remove(const Uuid& clipID);
    // Cuts the first clip (in list order) that holds `t` more than 0.05 s inside both ends
    // ("Split Clip"); the second part is a new clip, whose id is answered. None, and no
    // step, when no clip holds `t`.
    Result<std::optional<Uuid>, EditError> splitAt(double t);
    // Flips a flag of row `index` ("Mute Track", "Lock Track", "Show or Hide Track");
    // nothing for a row the project does not have.
    Result<void, EditError> toggleTrack(std::size_t index, ClipEdits::TrackFlag flag);

private:
    ProjectSession& session_;
    Ripple ripple_;
};
