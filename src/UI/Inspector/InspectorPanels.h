#pragma once

#include "UI/Inspector/InspectorPanel.h"
#include "UI/Inspector/InspectorTab.h"

#include "Math/ProjectTime.h"

#include <functional>

class AppState;
class ViewRequests;

// What the editor lends the panels of its playhead; any part may be absent (a host
// without an editor): then keyframes are added at time 0 and nothing can scrub or play.
struct InspectorPlayhead {
    std::function<double()> time;                // timeline seconds, read when used
    std::function<void(ProjectTime)> scrubTo;    // moves the playhead to a timeline time
    // Plays the timeline from one time and stops at the other.
    std::function<void(ProjectTime from, ProjectTime until)> play;
};

// The panel of `tab` for `clip`, writing through `onUpdate`; nullptr for a value that
// names no tab.
InspectorPanel* makeInspectorPanel(InspectorTab tab, const Clip& clip, ClipUpdate onUpdate, AppState& appState,
                                   ViewRequests& requests, const InspectorPlayhead& playhead = {});
