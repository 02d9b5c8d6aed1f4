#pragma once

#include "Analysis/SilenceDetector.h"
#include "Analysis/SilenceRemoval.h"
#include "Document/Uuid.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class AppState;
class ProjectBundle;
class UserSettings;
struct Clip;

// Cutting silences out of one clip as the user edit "Remove Silences": the editor's sheet
// and the automation interface both make it here.
struct SilenceRemovalEdit {
    enum class Outcome { edited, nothingToDo, otherProject, refused };

    Outcome outcome = Outcome::nothingToDo;
    // What was cut and the pieces that took the clip's place; only when edited.
    std::optional<SilenceRemoval> removal;
    // Why nothing changed when refused: the sentence naming the clip's locked row.
    std::string refusal;

    // What the user hears of the clip in `bundle`: the sound of its audio file when it names
    // one, else of its movie, between its in and out points, at its Audio tab's volumes and
    // not at all on a muted row. None when the clip names no file the bundle holds.
    static std::optional<SilenceDetector::HeardSound> heardSound(const ProjectBundle& bundle, const Clip& clip);

    // The ripple switch of the editor's toolbar, as stored: on while nothing is stored.
    static bool rippleEdit(const UserSettings* defaults);

    // Replaces the clip by the stretches between the selected regions as one undo step; with
    // `rippleOn` the later clips of its row close up the time cut out. Nothing changes when
    // `bundle` is no longer the open project, the clip is gone, nothing is selected or
    // nothing would be left; nor when the clip's row is locked (refused, with the sentence
    // that says so).
    static SilenceRemovalEdit apply(AppState& state, const std::shared_ptr<ProjectBundle>& bundle,
                                    const Uuid& clipID, const std::vector<SilenceDetector::SilentRegion>& regions,
                                    const std::set<Uuid>& selected, bool rippleOn);
};
