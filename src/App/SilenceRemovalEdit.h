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

// Cutting silences out of one clip as the user edit "Remove Silences": the editor's sheet
// and the automation interface both make it here.
struct SilenceRemovalEdit {
    static constexpr const char* undoName = "Remove Silences";

    enum class Outcome { edited, nothingToDo, otherProject, refused };

    Outcome outcome = Outcome::nothingToDo;
    // What was cut and the pieces that took the clip's place; only when edited.
    std::optional<SilenceRemoval> removal;
    // Why nothing changed when refused: the sentence naming the clip's locked row.
    std::string refusal;

    // Replaces the clip by the stretches between the selected regions as one undo step.
    // Nothing changes when `bundle` is no longer the open project, the clip is gone,
    // nothing is selected or nothing would be left; nor when the clip's row is locked
    // (refused, with the sentence that says so).
    static SilenceRemovalEdit apply(AppState& state, const std::shared_ptr<ProjectBundle>& bundle,
                                    const Uuid& clipID, const std::vector<SilenceDetector::SilentRegion>& regions,
                                    const std::set<Uuid>& selected);
};
